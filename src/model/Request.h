// One aperiodic request as the task-set file gives it: a one-off piece of
// work that arrives at a given time and needs a given amount of execution
// from the server it is written under. What became of it (when its server
// took, started and finished it) is in the schedule record.
#pragma once

#include "model/Clock.h"
#include "model/FileColor.h"

struct Request {
  Time arrival;    // when it arrives, as the Clock counts time
  Time execution;  // the execution it needs, as the Clock counts time
  FileColor rgb;   // the colour of its marker, label and service marks, as written in the file
};
