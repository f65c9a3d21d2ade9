#include "ReleaseCalendar.h"

#include <algorithm>

void ReleaseCalendar::add(int position, int period) {
  heap.push_back({0, position, period});
  std::push_heap(heap.begin(), heap.end(), later);
  due.reserve(heap.size());
}

const std::vector<int>& ReleaseCalendar::dueAt(long long unit) {
  if (unit == dueUnit) return due;
  dueUnit = unit;
  due.clear();
  while (!heap.empty() && heap.front().unit <= unit) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Entry& entry = heap.back();
    // An entry below unit was skipped by the clock; unit itself may still
    // be a multiple of the period.
    if (unit % entry.period == 0) due.push_back(entry.position);
    entry.unit = (unit / entry.period + 1) * entry.period;
    std::push_heap(heap.begin(), heap.end(), later);
  }
  return due;
}
