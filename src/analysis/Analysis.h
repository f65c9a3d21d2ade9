// The two schedulability tests as arithmetic only: given the tasks' periods
// and computation times (or capacities) in priority order, the utilisation
// and its Liu and Layland bound, and each task's worst-case response time
// from response-time analysis. Nothing is printed; the TimeLine prints the
// working, the JSON report and other callers take the values.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

struct Analysis {
  float utilisation = 0.0f;          // sum of computation / period, single precision
  float bound = 0.0f;                // n(2^(1/n) - 1); not a number for no tasks
  bool utilisationAccepted = false;  // utilisation < bound
  std::vector<float> responseTimeBounds;  // per task: the converged w, or the first w above the period
  std::vector<bool> schedulable;          // per task: meetsDeadline
  bool responseTimeAccepted = true;       // every task schedulable
};

using PeriodsAndComputations = std::vector<std::pair<int, float>>;  // in priority order, highest first

// The single-precision sum of C/T; each term is formed in double precision.
float totalUtilisation(const PeriodsAndComputations& tasks);

// The utilisation bound for this many tasks, single precision.
float utilisationBound(std::size_t taskCount);

// The response time of task i: w iterated over the interference of the tasks
// ahead of it until it stops changing or passes the period. Throws Stopped
// when a stop signal arrives: thousands of tasks take seconds.
float responseTimeBound(const PeriodsAndComputations& tasks, std::size_t i);

// Whether task i, whose single-precision iteration ended with w, meets its
// deadline (its period): w is within it, and so is the response time worked
// out exactly from the computation times as decimals (to the millionth). A w
// that stopped growing short of the demand is no response time, however small.
bool meetsDeadline(const PeriodsAndComputations& tasks, std::size_t i, float w);
// The utilisation test: sets utilisation, bound and utilisationAccepted.
void testUtilisation(Analysis& analysis, const PeriodsAndComputations& tasks);
// The response-time test of task i, the one after those tested so far:
// appends its bound and verdict and updates responseTimeAccepted. A caller
// that shows the working takes the tasks one by one, so that a stop signal
// leaves what was shown so far.
void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i);

// Both tests over (period, computation) pairs ordered by priority, highest first.
Analysis analyse(const PeriodsAndComputations& periodAndComputation);
