// With every task released at 0 and deadlines equal to periods, a set meets
// all its deadlines over the hyperperiod exactly when every response time of
// the response-time test is within its period. So on sets without servers the
// exact-clock simulation and the test must agree, apart from the sets where
// the test's single-precision arithmetic lands within rounding of a period
// (or of a multiple of a higher-priority period, where the ceiling flips):
// those are counted and one is printed; any other disagreement is a fault.
#include <cmath>
#include <iostream>

#include "analysis/Analysis.h"
#include "experiment/ExperimentJudge.h"
#include "base/Format.h"
#include "experiment/TaskSetGenerator.h"
#include "testing/TestSupport.h"

namespace {

long long tenths(const GeneratedTask& task) { return std::llround(task.computation * 10.0); }

// Task i's response time in whole tenths, with no rounding at all: the first
// w above the period when it fails.
long long responseTenths(const std::vector<GeneratedTask>& ordered, std::size_t i) {
  long long period = ordered[i].period * 10LL;
  long long w = tenths(ordered[i]);
  long long previous;
  do {
    previous = w;
    w = tenths(ordered[i]);
    for (std::size_t j = 0; j < i; ++j) {
      long long higher = ordered[j].period * 10LL;
      w += tenths(ordered[j]) * ((previous + higher - 1) / higher);
    }
  } while (w != previous && w <= period);
  return w;
}

bool exactlyAccepted(const std::vector<GeneratedTask>& ordered) {
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (responseTenths(ordered, i) > ordered[i].period * 10LL) return false;
  }
  return true;
}

// Whether a is within float rounding of a whole multiple of period.
bool nearMultiple(double a, int period) {
  double multiple = std::round(a / period) * period;
  return multiple > 0 && std::fabs(a - multiple) <= multiple * 1e-6;
}

// Whether the single-precision iteration of task i, replayed step by step as
// Analysis does it, comes within rounding of its period or of a multiple of
// a higher-priority period, where the comparison or a ceiling can flip.
bool iterationNearsABoundary(const std::vector<GeneratedTask>& ordered, std::size_t i) {
  float computation = computationAsRead(ordered[i]);
  float w = computation;
  float previous;
  do {
    previous = w;
    if (nearMultiple(previous, ordered[i].period)) return true;
    w = computation;
    for (std::size_t j = 0; j < i; ++j) {
      if (nearMultiple(previous, ordered[j].period)) return true;
      w = static_cast<float>(w + computationAsRead(ordered[j]) *
                                     std::ceil(static_cast<double>(previous) / ordered[j].period));
    }
  } while (w != previous && !(w > ordered[i].period));
  return nearMultiple(w, ordered[i].period);
}

// Whether the single-precision test's verdict differs from the exact one only
// through rounding: every task on which they differ neared a boundary.
bool differsByRounding(const std::vector<GeneratedTask>& ordered) {
  PeriodsAndComputations pairs;
  for (const GeneratedTask& task : ordered) pairs.emplace_back(task.period, computationAsRead(task));
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    bool exact = responseTenths(ordered, i) <= ordered[i].period * 10LL;
    bool single = responseTimeBound(pairs, i) <= ordered[i].period;
    if (exact != single && !iterationNearsABoundary(ordered, i)) return false;
  }
  return true;
}

std::string asTaskSetFile(const std::vector<GeneratedTask>& ordered) {
  std::string text;
  for (const GeneratedTask& task : ordered) text += format("periodic %d %.1f 0 0 0\n", task.period, task.computation);
  return text;
}

// What the sets judged so far came to.
struct Tally {
  long long judged = 0;
  long long accepted = 0;  // by the simulation
  long long rounding = 0;  // disagreements explained by the test's rounding
  std::string example;     // the first of those, as a task-set file
};

// Judges one set both ways; fails with the set printed on a disagreement that
// rounding does not explain.
void judgeBothWays(const std::vector<GeneratedTask>& tasks, Tally& tally) {
  std::vector<GeneratedTask> ordered = inPriorityOrder(tasks);
  Verdict verdict = judgeTaskSet(ordered);
  ++tally.judged;
  tally.accepted += verdict.simulationAccepted;
  if (verdict.simulationAccepted == verdict.responseTimeAccepted) return;
  bool byRounding = exactlyAccepted(ordered) == verdict.simulationAccepted && differsByRounding(ordered);
  ASSERT_TRUE(byRounding) << "simulation " << verdict.simulationAccepted << " (" << verdict.missedJobs
                          << " missed), response-time test " << verdict.responseTimeAccepted
                          << ", exact response-time test " << exactlyAccepted(ordered) << ":\n"
                          << asTaskSetFile(ordered);
  ++tally.rounding;
  if (tally.example.empty()) tally.example = asTaskSetFile(ordered);
}

TEST(ExperimentAgreement, SimulationAndResponseTimeTestAgreeBarRounding) {
  ExactClockScope exact;
  Tally tally;
  // Periods among the divisors of 1,000 (nearly harmonic) and of 360 (less
  // so, with more sets rejected); hyperperiods of at most 10,000 ticks.
  // 2 x 4 sizes x 11 steps x 40 = 3,520 sets.
  for (long long hyperperiod : {1000, 360}) {
    PeriodChoice choice;
    choice.hyperperiod = hyperperiod;
    for (int size : {2, 3, 5, 10}) {
      TaskSetGenerator generator(size, choice);
      for (int step = 0; step <= 10; ++step) {
        for (int index = 0; index < 40; ++index) {
          ASSERT_NO_FATAL_FAILURE(judgeBothWays(generator.generate(size, step * 40 + index, 0.5 + 0.05 * step), tally));
        }
      }
    }
  }
  // The last step of the README's run (seed 1, 1,000 sets of 10 tasks a
  // step): utilisation 1, where a w equal to its period is common.
  TaskSetGenerator generator(10, PeriodChoice{10, 1000, 1, 1000});
  for (long long k = 10000; k < 11000; ++k) ASSERT_NO_FATAL_FAILURE(judgeBothWays(generator.generate(1, k, 1.0), tally));
  std::cout << tally.judged << " sets, " << tally.accepted << " accepted by the simulation, " << tally.rounding
            << " disagreements, all from the test's rounding";
  if (!tally.example.empty()) std::cout << "; the first:\n" << tally.example;
  std::cout << "\n";
  // Both verdicts occur often, so both sides were compared; and the
  // README's run has disagreements of rounding (75 sets at utilisation 1,
  // set 10036 the first).
  EXPECT_GT(tally.accepted, 100);
  EXPECT_GT(tally.judged - tally.accepted, 100);
  EXPECT_GE(tally.rounding, 2);
}

// T(5, 2.9), T(8, 0.4), T(10, 3.4): in tenths T3's w is 34 + 29 x 2 + 4 x 2 =
// 100, and its first job ends at exactly 10; in single precision the tenths
// add up to 10.000001, above the period, and the test rejects the set.
TEST(ExperimentAgreement, TellsTheTestsRoundingFromAFault) {
  ExactClockScope exact;
  std::vector<GeneratedTask> ordered = {{5, 2.9}, {8, 0.4}, {10, 3.4}};
  Verdict verdict = judgeTaskSet(ordered);
  EXPECT_TRUE(verdict.simulationAccepted);
  EXPECT_DOUBLE_EQ(verdict.worstResponseOverPeriod, 1.0);
  EXPECT_FALSE(verdict.responseTimeAccepted);
  EXPECT_EQ(responseTenths(ordered, 2), 100);
  EXPECT_TRUE(exactlyAccepted(ordered));
  EXPECT_TRUE(differsByRounding(ordered));
  // With T3 a tenth longer w is 10.1 in tenths too: the exact test and the
  // simulation reject it, and no rounding is needed to explain a verdict.
  std::vector<GeneratedTask> longer = {{5, 2.9}, {8, 0.4}, {10, 3.5}};
  EXPECT_FALSE(exactlyAccepted(longer));
  EXPECT_FALSE(judgeTaskSet(longer).simulationAccepted);
}

}  // namespace
