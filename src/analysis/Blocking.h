// The blocking that critical sections add to the tests: for each task, the
// longest time that jobs of lower priority can keep it from running under
// the set's protocol, with the terms that make it up; the response-time
// test with that blocking added; and Baker's test for edf with the stack
// resource policy. Lengths are whole ticks, as sections are written, and
// the tests run in whole millionths of a time unit, so nothing is rounded.
#pragma once

#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "model/TaskSet.h"

// One section that can block a task: of a lower-priority task, on a
// resource whose ceiling is at or above the task's priority.
// Tasks are named as the miss lines and NAME.json name them, from T1.
struct BlockingTerm {
  int task = 0;      // the index of the lower-priority task
  int resource = 0;  // the resource its section locks
  int ticks = 0;     // the section's length, ticks
};

struct BlockingBound {
  bool bounded = true;  // false: the protocol gives no bound (none, or pip with nested sections)
  int ticks = 0;        // the bound, ticks, when bounded
  std::vector<BlockingTerm> terms;  // the sections counted in the bound
  std::string working;  // how it was found, as the transcript shows it after "B = "
};

// The blocking bound of every task of a set with sections, in priority
// order: under none, no bound for a task that locks a resource a lower
// task locks, else 0; pip, the smaller of the sum over lower tasks and the
// sum over resources of their longest such section (no bound when sections
// nest, as transitive waits and deadlock then escape it); pcp and srp, the
// longest single such section. Under edf (srp) priority is the preemption
// level, the relative deadline.
std::vector<BlockingBound> blockingBounds(const TaskSet& set);

// The response time of task i with blocking added (millionths), exactly:
// the converged time, or the first beyond the deadline (whole units).
JitteredResponse responseTimeWithBlocking(const PeriodsAndComputations& tasks, std::size_t i, long long blocking,
                                          int deadline);

// Baker's test for task k under edf with the stack resource policy: the
// density of the tasks whose relative deadline is at most its own, plus its
// blocking over its deadline, is at most 1, exactly.
bool bakerAccepts(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines, std::size_t k,
                  long long blocking);

// The tests with blocking for a set with sections: prints each task's
// blocking term and the response-time (or Baker's) verdicts, sets the
// response-time bounds and verdicts in analysis. Only for a set with sections.
void analyseWithBlocking(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs,
                         std::string& working);
