// One run of a task set for the page: what `plenvar -n --json --html
// --no-bmp NAME` does with the file NAME.in, step for step and with the same
// code, so that the page and the program cannot disagree. The text is
// written as NAME.in in the current directory (the page's memory file
// system), NAME.out, NAME.json and NAME.html are written beside it, standard
// output and standard error are printed as the program prints them, and
// the status is the program's. A set whose horizon is beyond what a page
// simulates in a moment is refused instead, with a message.
#pragma once

#include <string>

#include "model/Policy.h"
#include "model/Protocol.h"

struct PageRun {
  // The longest horizon a page simulates, time units: a million ticks,
  // 10 ms or so in WebAssembly for a few tasks, and outputs of a few MB.
  static constexpr int kLongestHorizon = 100000;

  std::string name;             // NAME: the files are NAME.in, NAME.out, NAME.json, NAME.html
  Policy policy = Policy::kRm;  // --policy
  Protocol protocol = Protocol::kNone;  // --protocol; one that applies to the policy
  bool exactClock = false;      // --exact-clock

  // Runs the set in NAME.in; returns the program's exit status.
  int run() const;
  // The simulation's share of the last run, milliseconds of the wall clock.
  static double lastSimulationMilliseconds();
};
