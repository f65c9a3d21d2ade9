// The exact tests of EDF: the utilisation at most 1 without rounding, and
// the processor-demand test (QPA) against the demand checked at every
// absolute deadline of the hyperperiod.
#include "analysis/DemandTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "base/Format.h"

namespace {

// 2/5 + 4/7 is about 0.971, and three thirds sum to exactly 1. 0.3f and 0.7f are not exact binary
// fractions, yet 0.3/10 + 0.7/10 is expected to count as exactly 1. An empty set is accepted.
TEST(DemandTest, UtilisationAtMostOneExactly) {
  const struct {
    const char* what;
    PeriodsAndComputations tasks;
    bool atMostOne;
  } cases[] = {
      {"0.971", {{5, 2.0f}, {7, 4.0f}}, true},
      {"thirds that make 1 exactly", {{3, 1.0f}, {3, 1.0f}, {3, 1.0f}}, true},
      {"a millionth beyond 1", {{3, 1.0f}, {3, 1.0f}, {3, 1.000001f}}, false},
      {"halves, thirds and sixths", {{2, 1.0f}, {3, 1.0f}, {6, 1.0f}}, true},
      {"tenths that make 1", {{10, 0.3f}, {10, 0.7f}}, true},
      {"1.1", {{10, 3.3f}, {3, 2.3f}}, false},
      {"none", {}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(utilisationAtMostOne(c.tasks), c.atMostOne) << c.what;
}

TEST(DemandTest, FindsTheFirstOverloadedDeadline) {
  const struct {
    const char* what;
    PeriodsAndComputations tasks;
    std::vector<int> deadlines;
    bool accepted;
    // The time of the first deadline whose demand exceeds it, in millionths, or -1 when accepted.
    // For periods 5 and 5 with computation 2 each and deadlines 2 and 3, demand is 2 at t=2 but 4
    // at t=3, giving 3000000 and 4000000.
    long long overloadAt;  // millionths
    long long demand;
  } cases[] = {
      {"deadlines 2, 4 and 7 of periods 4, 6 and 12", {{4, 1.0f}, {6, 2.0f}, {12, 3.0f}}, {2, 4, 7}, true, -1, 0},
      {"two jobs due by 3", {{5, 2.0f}, {5, 2.0f}}, {2, 3}, false, 3000000, 4000000},
      {"the third deadline", {{6, 2.0f}, {8, 3.0f}, {12, 2.0f}}, {4, 5, 6}, false, 6000000, 7000000},
      {"a job longer than its deadline", {{10, 3.0f}, {20, 1.0f}}, {2, 20}, false, 2000000, 3000000},
      {"tenths that fit exactly", {{4, 1.5f}, {5, 2.5f}}, {2, 4}, true, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DemandVerdict verdict = edfDemandTest(c.tasks, c.deadlines);
    // Every case has some deadline below its period, and each expects demandChecked to be true.
    EXPECT_TRUE(verdict.demandChecked);
    EXPECT_EQ(verdict.accepted, c.accepted);
    EXPECT_EQ(verdict.overloadAt, c.overloadAt);
    // The demand of 0 in accepted rows is not compared.
    if (!c.accepted) {
      EXPECT_EQ(verdict.overloadDemand, c.demand);
    }
  }
}

// QPA checks only some deadlines below its bound; checking every deadline
// up to the hyperperiod plus the largest deadline must give the same
// verdict, for sets of every kind.
TEST(DemandTest, AgreesWithEveryDeadlineChecked) {
  // A fixed seed makes the 3000 sets the same on every run.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> count(1, 5), period(2, 24), tenth(1, 100);
  int rejected = 0;
  for (int set = 0; set < 3000; ++set) {
    PeriodsAndComputations tasks;
    std::vector<int> deadlines;
    long long hyperperiod = 1;
    for (int i = count(random); i > 0; --i) {
      int t = period(random);
      // Computations are tenths from 0.1 to 10.0, capped at half the period.
      float c = std::min(tenth(random) / 10.0f, t / 2.0f);
      // The deadline may fall below the computation, for example c 2.7 with d 2, so some jobs
      // cannot meet it even alone.
      int d = std::uniform_int_distribution<int>(std::max(1, static_cast<int>(c)), t)(random);
      tasks.emplace_back(t, c);
      deadlines.push_back(d);
      hyperperiod = std::lcm(hyperperiod, static_cast<long long>(t));
    }
    if (std::equal(deadlines.begin(), deadlines.end(), tasks.begin(),
                   [](int d, const auto& task) { return d == task.first; })) {
      // Periods are at least 2, so the lowered deadline is always at least 1 and below its period.
      deadlines[0] = std::max(1, deadlines[0] - 1);
    }
    bool every = utilisationAtMostOne(tasks);
    int largest = *std::max_element(deadlines.begin(), deadlines.end());
    // Deadlines and periods are whole numbers, so checking every whole t covers every absolute
    // deadline. Demand and t are compared in millionths.
    for (long long t = 1; every && t <= hyperperiod + largest; ++t) {
      every = demandBefore(tasks, deadlines, t * 1000000) <= t * 1000000;
    }
    DemandVerdict verdict = edfDemandTest(tasks, deadlines);
    std::string shown;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      shown += format("(%d, %.1f, %d) ", tasks[i].first, tasks[i].second, deadlines[i]);
    }
    ASSERT_EQ(verdict.accepted, every) << shown;
    rejected += !every;
  }
  // Both bounds hold only if both verdicts appear many times among the 3000 sets.
  EXPECT_GT(rejected, 300);  // both verdicts, many times each
  EXPECT_LT(rejected, 2700);
}

}  // namespace
