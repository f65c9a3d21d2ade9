// The fast sort must leave items exactly where the selection sort by
// exchange leaves them, equal keys included: that order decides priorities
// and which request a server serves first.
#include "base/SortByExchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The selection sort by exchange itself, as plenvar once ran it: O(n^2).
template <typename Item, typename Key>
void referenceSort(std::vector<Item>& items, Key key) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::size_t smallest = i;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (key(items[j]) < key(items[smallest])) smallest = j;
    }
    if (smallest != i) std::swap(items[i], items[smallest]);
  }
}

// An item with its key and where it stood before sorting, so that equal
// keys can be told apart.
struct Item {
  double key;
  int origin;
};

std::vector<Item> randomItems(std::mt19937& random, int count, int distinctKeys) {
  std::uniform_int_distribution<int> pick(0, distinctKeys - 1);
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) items.push_back({pick(random) * 0.1, i});
  return items;
}

std::vector<int> origins(const std::vector<Item>& items) {
  std::vector<int> result;
  for (const Item& item : items) result.push_back(item.origin);
  return result;
}

TEST(SortByExchange, SameOrderAsTheExchangeSort) {
  std::mt19937 random(2024);
  auto byKey = [](const Item& item) { return item.key; };
  for (int count : {0, 1, 2, 3, 5, 8, 17, 64, 100, 257, 1000}) {
    for (int distinctKeys : {1, 2, 3, 10, 1000}) {
      for (int round = 0; round < 5; ++round) {
        std::vector<Item> items = randomItems(random, count, distinctKeys);
        std::vector<Item> expected = items;
        referenceSort(expected, byKey);
        sortByExchange(items, byKey);
        ASSERT_EQ(origins(items), origins(expected)) << count << " items, " << distinctKeys << " keys";
      }
    }
  }
}

// Equal keys are not kept in their order: the first 2 is exchanged behind
// the second, as the exchange sort does.
TEST(SortByExchange, EqualKeysMoveAsByExchange) {
  std::vector<Item> items = {{2, 0}, {2, 1}, {1, 2}};
  sortByExchange(items, [](const Item& item) { return item.key; });
  EXPECT_EQ(origins(items), (std::vector<int>{2, 1, 0}));
}

// Tasks and requests are held by unique_ptr: items are only moved.
TEST(SortByExchange, SortsMoveOnlyItems) {
  std::mt19937 random(7);
  std::vector<Item> plain = randomItems(random, 300, 4);
  std::vector<std::unique_ptr<Item>> owned;
  for (const Item& item : plain) owned.push_back(std::make_unique<Item>(item));
  referenceSort(plain, [](const Item& item) { return item.key; });
  sortByExchange(owned, [](const std::unique_ptr<Item>& item) { return item->key; });
  ASSERT_EQ(owned.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(owned[i]->origin, plain[i].origin) << i;
}

}  // namespace
