// One critical section as the task-set file gives it under a periodic task:
// after start of the job's execution it holds a resource for length of
// execution. Both are whole ticks, so that every clock puts the lock and the
// unlock on the same ticks and the analysis adds them exactly. Sections of a
// task either nest (one wholly inside another) or do not overlap.
#pragma once

#include "model/FileColor.h"

struct Section {
  int startTicks = 0;   // execution before the lock, ticks of 0.1 unit
  int lengthTicks = 1;  // execution while locked, ticks, at least 1
  int resource = 0;     // index into TaskSet::resources
  FileColor rgb;        // the colour of locked execution on the chart, as written

  int endTicks() const { return startTicks + lengthTicks; }
  // Whether other lies wholly within this one.
  bool contains(const Section& other) const {
    return startTicks <= other.startTicks && other.endTicks() <= endTicks();
  }
};
