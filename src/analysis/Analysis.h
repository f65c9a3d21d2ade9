// The two schedulability tests as arithmetic only: given the tasks' periods
// and computation times (or capacities) in priority order, the utilisation
// and its Liu and Layland bound, and each task's worst-case response time
// from response-time analysis. analyseTaskSet prints the working on the
// transcript, as the program shows it; the JSON report and other callers
// take the values.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/Transcript.h"
#include "model/TaskSet.h"

struct Analysis {
  Policy policy = Policy::kRm;       // the policy the tests are for
  float utilisation = 0.0f;          // sum of computation / period, single precision; with density, / deadline
  float bound = 0.0f;                // n(2^(1/n) - 1); not a number for no tasks; 1 under edf
  bool density = false;              // fixed priorities with some deadline below its period: the bound's density form
  bool utilisationAccepted = false;  // utilisation < bound; under edf, the exact sum of C/T is at most 1
  std::vector<float> responseTimeBounds;  // per task: the converged w, or the first w above the period
  std::vector<bool> schedulable;          // per task: meetsDeadline
  bool responseTimeAccepted = true;       // every task schedulable; under edf, the exact test's verdict
  // Under edf with some deadline below its period, the processor-demand
  // test (DemandTest.h), in time units.
  bool demandTested = false;
  double demandBound = 0.0;      // L: the deadlines below it were checked
  double overloadAt = -1.0;      // the first deadline t found with h(t) > t; -1 for none
  double overloadDemand = 0.0;   // h(overloadAt)
  // Only for a set with a deferrable server, else empty (testWithServerJitter):
  // per task, the response time with each deferrable server as a task with
  // release jitter (time units; the first beyond the period when it passes
  // it), and whether it meets the period.
  std::vector<double> safeResponseTimes;
  std::vector<bool> safeSchedulable;
  std::string working;  // the utilisation line and the response-time lines, as printed; NAME.out holds it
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
// The same against a deadline of whole time units at most the period.
bool meetsDeadline(const PeriodsAndComputations& tasks, std::size_t i, float w, int deadline);
// A response time worked out exactly (to the millionth) from the decimals
// written: the converged time, or the first beyond the period.
struct JitteredResponse {
  double time;         // time units
  bool meetsDeadline;  // time is within the period
};
// The response time of task i when each task ahead of it that deferrable
// marks is taken as a periodic task released up to its period minus its
// computation late: safe for a deferrable server, where the plain test is not.
JitteredResponse jitteredResponseTime(const PeriodsAndComputations& tasks, const std::vector<bool>& deferrable,
                                      std::size_t i);
// Fills safeResponseTimes and safeSchedulable when deferrable (per task, in
// priority order) marks any task; leaves them empty otherwise.
void testWithServerJitter(Analysis& analysis, const PeriodsAndComputations& tasks, const std::vector<bool>& deferrable);

// The utilisation test: sets utilisation, bound and utilisationAccepted.
void testUtilisation(Analysis& analysis, const PeriodsAndComputations& tasks);
// The response-time test of task i, the one after those tested so far:
// appends its bound and verdict and updates responseTimeAccepted. A caller
// that shows the working takes the tasks one by one, so that a stop signal
// leaves what was shown so far.
void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i);
// The same against task i's deadline, whole time units at most its period.
void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i, int deadline);
// The single-precision sum of C / D (each term in double): the density.
float totalDensity(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines);

// Both tests over (period, computation) pairs ordered by priority, highest first.
Analysis analyse(const PeriodsAndComputations& periodAndComputation);

// The policy's tests on the task set, as the program runs them: the working
// and the verdicts printed on the transcript as each step is done, the
// working kept in working, and a warning on standard error for each task
// that the plain response-time test accepts and the test with each
// deferrable server's release jitter does not. Fixed priorities (rm, dm):
// the utilisation bound (on the density when a deadline is below its
// period) and response-time analysis against each deadline. edf: the
// utilisation at most 1, and with deadlines below the periods the
// processor-demand test. With offsets a note says that the tests assume a
// common release and are then sufficient only. Throws Stopped on a stop
// signal.
Analysis analyseTaskSet(const TaskSet& set, const Transcript& transcript);
