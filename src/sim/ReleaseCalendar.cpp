#include "sim/ReleaseCalendar.h"

#include <algorithm>

void ReleaseCalendar::add(int position, int period, long long first) {
  auto same = std::find_if(heap.begin(), heap.end(), [&](const Entry& entry) {
    return entry.period == period && entry.first == first;
  });
  if (same != heap.end()) {
    groups[same->group].push_back(position);
  } else {
    heap.push_back({first, period, first, static_cast<int>(groups.size())});
    std::push_heap(heap.begin(), heap.end(), later);
    groups.push_back({position});
  }
  ++tasks;
  due.reserve(tasks);
}

const std::vector<int>& ReleaseCalendar::dueAt(long long unit) {
  if (unit == dueUnit) return due;
  dueUnit = unit;
  due.clear();
  while (!heap.empty() && heap.front().unit <= unit) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Entry& entry = heap.back();
    // An entry below unit was skipped by the clock; unit itself may still
    // be a multiple of the period. An entry due at unit, as nearly all are,
    // needs no division.
    long long since = unit - entry.first;
    bool released = entry.unit == unit || since % entry.period == 0;
    if (released) {
      const std::vector<int>& group = groups[entry.group];
      due.insert(due.end(), group.begin(), group.end());
    }
    entry.unit = entry.unit == unit ? unit + entry.period : entry.first + (since / entry.period + 1) * entry.period;
    std::push_heap(heap.begin(), heap.end(), later);
  }
  return due;
}
