// The exact tests of earliest-deadline-first scheduling for periodic tasks
// released together, worked out in whole millionths of a time unit from the
// decimals written: with deadlines equal to the periods, the utilisation at
// most 1; with deadlines below them, the processor-demand test, checked at
// the absolute deadlines below its bound L by quick processor-demand
// analysis (QPA, Zhang and Burns 2009).
#pragma once

#include <vector>

#include "analysis/Analysis.h"

struct DemandVerdict {
  bool utilisationAtMostOne = true;  // the sum of C/T, exactly, is at most 1
  bool demandChecked = false;        // some deadline is below its period, so the demand test ran
  bool accepted = true;              // the set is schedulable under EDF
  long long bound = 0;               // L in millionths: the deadlines below it were checked; 0 when not run
  long long overloadAt = -1;         // the first deadline t found with h(t) > t, millionths; -1 for none
  long long overloadDemand = 0;      // h(overloadAt), millionths
};

// The utilisation test, exactly.
bool utilisationAtMostOne(const PeriodsAndComputations& tasks);

// The demand h(t) of the tasks within [0, t] (millionths): the work of
// every job whose deadline is at most t. deadlines in whole time units.
long long demandBefore(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines, long long t);

// Both tests for tasks whose deadlines (whole time units, in the order of
// tasks) are at most their periods. Throws Stopped on a stop signal.
DemandVerdict edfDemandTest(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines);
