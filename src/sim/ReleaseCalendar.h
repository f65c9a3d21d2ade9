// When each periodic task is released next, so that a tick finds the tasks
// whose period starts in it without asking every task. A task's period
// starts in a tick that begins a whole time unit (its tick index is a
// multiple of 10) that is its first unit plus a multiple of the period.
// The same calendar, with the deadlines' units, tells when jobs fall due. The drifting clock may
// begin the same unit in two ticks in a row, which releases the same tasks
// again, or skip a unit, which releases nobody there. Tasks of the same
// period and first unit share one entry, so a tick costs one heap step per period, not per
// task.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

class ReleaseCalendar {
 public:
  // A task at this position with this period, first released at unit first (at least 0).
  void add(int position, int period, long long first = 0);

  // The positions of the tasks released at this whole time unit, in no
  // particular order. Units must not decrease from one call to the next.
  const std::vector<int>& dueAt(long long unit);

  // The least unit at which dueAt would answer any task: the unit last
  // asked while it had tasks (asked again, it answers them again), else the
  // next unit that a period starts; LLONG_MAX without tasks.
  long long firstUnitWithReleases() const {
    if (!due.empty()) return dueUnit;
    return heap.empty() ? LLONG_MAX : heap.front().unit;
  }

 private:
  struct Entry {
    long long unit;   // the next unit first + k x period not yet reached
    int period;       // whole time units
    long long first;  // the first unit
    int group;        // index into groups: the positions of the tasks of this period and first unit
  };
  static bool later(const Entry& a, const Entry& b) { return a.unit > b.unit; }

  std::vector<Entry> heap;      // a min-heap on unit, one entry per period
  std::vector<std::vector<int>> groups;  // the positions in the priority order of each period's tasks
  std::vector<int> due;         // the answer for dueUnit
  std::size_t tasks = 0;        // added so far
  long long dueUnit = LLONG_MIN;  // the unit of the last call
};
