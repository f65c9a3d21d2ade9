// The order of a selection sort by exchange, which orders both the tasks (by
// period) and each server's requests (by arrival). For every position that
// sort takes the first of the smallest items at or after it and exchanges it
// into place, so items with equal keys do not always keep their order; the
// priorities and the order in which servers see their requests depend on
// exactly this result. This gives the same result in O(n log n) instead of
// O(n^2): a tree over the positions keeps, for every range, the position of
// its first smallest key, so each step finds its item at the root and makes
// the same exchange. Keys are compared with < only.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Item, typename Key>
void sortByExchange(std::vector<Item>& items, Key key) {
  using KeyValue = std::decay_t<decltype(key(items.front()))>;
  const std::size_t count = items.size();
  if (count < 2) return;
  const std::size_t kNone = count;  // a leaf whose position is already in place
  std::vector<KeyValue> keys;        // the key of the item at each position
  keys.reserve(count);
  for (const Item& item : items) keys.push_back(key(item));

  std::size_t leaves = 1;
  while (leaves < count) leaves *= 2;
  // Node n covers the positions of its children 2n and 2n + 1; leaf
  // leaves + p stands for position p. Each holds the first position of its
  // range with the smallest key, or kNone when the range has none left.
  std::vector<std::size_t> tree(2 * leaves, kNone);
  auto better = [&](std::size_t left, std::size_t right) {
    if (left == kNone) return right;
    if (right == kNone) return left;
    return keys[right] < keys[left] ? right : left;
  };
  auto refresh = [&](std::size_t node) {
    for (node /= 2; node > 0; node /= 2) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  };
  for (std::size_t p = 0; p < count; ++p) tree[leaves + p] = p;
  for (std::size_t node = leaves - 1; node > 0; --node) tree[node] = better(tree[2 * node], tree[2 * node + 1]);

  for (std::size_t i = 0; i < count; ++i) {
    std::size_t smallest = tree[1];
    if (smallest != i) {
      std::swap(items[i], items[smallest]);
      std::swap(keys[i], keys[smallest]);
      refresh(leaves + smallest);
    }
    tree[leaves + i] = kNone;
    refresh(leaves + i);
  }
}
