// The selection sort by exchange that orders both the tasks (by period) and
// each task's requests (by arrival). For every position it takes the first
// of the smallest items that follow and exchanges it into place, so items
// with equal keys do not always keep their order; the priorities and the
// order in which servers see their requests depend on exactly this result.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <typename Item, typename Key>
void sortByExchange(std::vector<Item>& items, Key key) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::size_t smallest = i;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (key(items[j]) < key(items[smallest])) smallest = j;
    }
    if (smallest != i) std::swap(items[i], items[smallest]);
  }
}
