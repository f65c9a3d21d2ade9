// The random task sets: UUniFast-discard's utilisations, periods in their
// range or among the divisors of a hyperperiod, computation times in tenths,
// and sets that depend only on the seed and their number.
#include "experiment/TaskSetGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

struct ShareCase {
  int tasks;
  double total;
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.tasks << " tasks, U = " << c.total; }

class UUniFastTest : public testing::TestWithParam<ShareCase> {};

TEST_P(UUniFastTest, SharesSumToTheTargetAndEachIsAtMostOne) {
  ShareCase c = GetParam();
  for (long long k = 0; k < 200; ++k) {
    std::mt19937_64 random = TaskSetGenerator::setRandom(3, k);
    std::vector<double> shares = TaskSetGenerator::uunifastDiscard(random, c.tasks, c.total);
    ASSERT_EQ(shares.size(), static_cast<std::size_t>(c.tasks));
    EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), c.total, 1e-12) << "set " << k;
    for (double share : shares) {
      EXPECT_GT(share, 0.0) << "set " << k;
      EXPECT_LE(share, 1.0) << "set " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, UUniFastTest,
                         testing::Values(ShareCase{1, 0.7}, ShareCase{2, 0.5}, ShareCase{2, 1.9}, ShareCase{10, 0.5},
                                         ShareCase{10, 1.0}, ShareCase{5, 3.5}));

TEST(UUniFast, RefusesATargetNoTasksCanShare) {
  std::mt19937_64 random = TaskSetGenerator::setRandom(1, 0);
  EXPECT_THROW(TaskSetGenerator::uunifastDiscard(random, 2, 2.5), std::runtime_error);
}

TEST(OpenUnit, StaysInsideZeroAndOne) {
  EXPECT_GT(TaskSetGenerator::openUnit(0), 0.0);
  EXPECT_LT(TaskSetGenerator::openUnit(~0ULL), 1.0);
  EXPECT_DOUBLE_EQ(TaskSetGenerator::openUnit(1ULL << 63), 0.5 + 0x1.0p-53);
}

struct RangeCase {
  int shortest;
  int longest;
  int granularity;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << c.shortest << ":" << c.longest << " by " << c.granularity;
}

class PeriodRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(PeriodRangeTest, PeriodsStayInTheRangeOnTheGranularity) {
  RangeCase c = GetParam();
  PeriodChoice choice;
  choice.shortest = c.shortest;
  choice.longest = c.longest;
  choice.granularity = c.granularity;
  TaskSetGenerator generator(10, choice);
  int least = c.longest, most = c.shortest;
  for (long long k = 0; k < 300; ++k) {
    for (const GeneratedTask& task : generator.generate(5, k, 0.8)) {
      EXPECT_GE(task.period, c.shortest);
      EXPECT_LE(task.period, c.longest);
      EXPECT_EQ(task.period % c.granularity, 0) << task.period;
      least = std::min(least, task.period);
      most = std::max(most, task.period);
    }
  }
  // 3,000 draws reach both ends of these ranges.
  EXPECT_EQ(least, c.shortest);
  EXPECT_EQ(most, c.longest);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PeriodRangeTest,
                         testing::Values(RangeCase{10, 100, 1}, RangeCase{10, 100, 10}, RangeCase{7, 7, 1},
                                         RangeCase{1, 3, 1}, RangeCase{100, 1000, 100}));

TEST(Divisors, AreEveryDivisorInOrder) {
  EXPECT_EQ(TaskSetGenerator::divisors(1), (std::vector<long long>{1}));
  EXPECT_EQ(TaskSetGenerator::divisors(36), (std::vector<long long>{1, 2, 3, 4, 6, 9, 12, 18, 36}));
  EXPECT_EQ(TaskSetGenerator::divisors(13), (std::vector<long long>{1, 13}));
  std::vector<long long> ofThousand = TaskSetGenerator::divisors(1000);
  EXPECT_EQ(ofThousand.size(), 16u);
  for (long long d : ofThousand) EXPECT_EQ(1000 % d, 0) << d;
}

TEST(Generator, PeriodsAmongDivisorsDivideTheHyperperiod) {
  PeriodChoice choice;
  choice.hyperperiod = 3600;
  TaskSetGenerator generator(10, choice);
  std::vector<bool> seen(3601, false);
  for (long long k = 0; k < 500; ++k) {
    for (const GeneratedTask& task : generator.generate(2, k, 0.9)) {
      ASSERT_EQ(3600 % task.period, 0) << task.period;
      seen[task.period] = true;
    }
  }
  for (long long d : TaskSetGenerator::divisors(3600)) EXPECT_TRUE(seen[d]) << "divisor " << d << " never drawn";
}

TEST(Generator, ComputationTimesAreTenthsOfAtLeastOneTenth) {
  TaskSetGenerator generator(10, PeriodChoice{});
  for (long long k = 0; k < 300; ++k) {
    for (const GeneratedTask& task : generator.generate(4, k, 0.6)) {
      double tenths = task.computation * 10.0;
      EXPECT_EQ(tenths, std::round(tenths)) << task.computation;
      EXPECT_GE(task.computation, 0.1);
      EXPECT_LE(task.computation, task.period);
    }
  }
}

struct RoundingCase {
  const char* name;
  std::vector<double> utilisations;
  std::vector<int> periods;
  std::vector<double> computations;  // in the tasks' own order
};

void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.name; }

class RoundingTest : public testing::TestWithParam<RoundingCase> {};

// Tasks are rounded shortest period first, each taking over what the ones
// before it missed of their shares.
TEST_P(RoundingTest, PassesEachTasksErrorToTheNextByPeriod) {
  const RoundingCase& c = GetParam();
  std::vector<GeneratedTask> tasks = TaskSetGenerator::roundedTasks(c.utilisations, c.periods);
  ASSERT_EQ(tasks.size(), c.computations.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(tasks[i].period, c.periods[i]);
    EXPECT_DOUBLE_EQ(tasks[i].computation, c.computations[i]) << "task " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RoundingTest,
    testing::Values(
        // Alone, 0.05 x 1 would take a tenth (0.1 of the processor); the task
        // of period 1000 gives the 0.05 back.
        RoundingCase{"least_tenth_given_back", {0.45, 0.05}, {1000, 1}, {400.0, 0.1}},
        // Rounded up by 0.02 at period 2, which the task of period 5 gives back.
        RoundingCase{"errors_carried_through", {0.33, 0.2, 0.17}, {2, 5, 100}, {0.7, 0.9, 17.0}},
        // Equal periods are rounded in the tasks' order.
        RoundingCase{"equal_periods_in_their_order", {0.33, 0.33}, {2, 2}, {0.7, 0.6}},
        // A task held at one tenth, or at its period: what it misses passes on.
        RoundingCase{"held_at_a_tenth", {0.02, 0.99, 0.5}, {1, 2, 100}, {0.1, 1.8, 51.0}},
        RoundingCase{"held_at_the_period", {0.14, 0.99, 0.5}, {1, 2, 100}, {0.1, 2.0, 53.0}},
        // Nothing follows the last: its own rounding stays.
        RoundingCase{"last_task_rounds_alone", {0.5, 0.333}, {10, 20}, {5.0, 6.7}}),
    [](const testing::TestParamInfo<RoundingCase>& info) { return info.param.name; });

// The README's run (10 tasks, periods among the divisors of 1,000, seed 1,
// 1,000 sets at each target from 0.5 to 1 by 0.05): each step's mean actual
// utilisation within 0.005 of its target, and no set more than 0.02 away
// (none even more than kLargestMiss). Prints each step's figures.
TEST(Generator, ActualUtilisationIsOnTargetAtEveryStepOfTheReadmeRun) {
  TaskSetGenerator generator(10, PeriodChoice{10, 1000, 1, 1000});
  for (int step = 0; step <= 10; ++step) {
    double target = 0.5 + step * 0.05;
    double sum = 0.0, farthest = 0.0;
    for (long long k = step * 1000LL; k < (step + 1) * 1000LL; ++k) {
      double actual = TaskSetGenerator::utilisationOf(generator.generate(1, k, target));
      sum += actual;
      farthest = std::max(farthest, std::fabs(actual - target));
    }
    double mean = sum / 1000;
    std::printf("target %.2f: mean actual %.6f (off by %+.6f), farthest set off by %.6f\n", target, mean,
                mean - target, farthest);
    EXPECT_NEAR(mean, target, 0.005) << "target " << target;
    EXPECT_LE(farthest, TaskSetGenerator::kLargestMiss) << "target " << target;
  }
}

// Periods too short for any tenths to come near the target: refused.
TEST(Generator, RefusesATargetTheTenthsCannotReach) {
  PeriodChoice choice;
  choice.hyperperiod = 2;  // periods 1 and 2: steps of 0.05 at best
  TaskSetGenerator generator(3, choice);
  EXPECT_THROW(generator.generate(1, 0, 0.52), std::runtime_error);
}

bool sameSet(const std::vector<GeneratedTask>& a, const std::vector<GeneratedTask>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].period != b[i].period || a[i].computation != b[i].computation) return false;
  }
  return true;
}

TEST(Generator, SetDependsOnlyOnSeedAndNumber) {
  TaskSetGenerator first(10, PeriodChoice{});
  TaskSetGenerator second(10, PeriodChoice{});
  // Drawn in different orders by two generators: the same sets all the same.
  std::vector<std::vector<GeneratedTask>> forward;
  for (long long k = 0; k < 50; ++k) forward.push_back(first.generate(11, k, 0.7));
  for (long long k = 49; k >= 0; --k) EXPECT_TRUE(sameSet(second.generate(11, k, 0.7), forward[k])) << "set " << k;
  EXPECT_FALSE(sameSet(first.generate(11, 0, 0.7), first.generate(11, 1, 0.7)));
  EXPECT_FALSE(sameSet(first.generate(11, 0, 0.7), first.generate(12, 0, 0.7)));
}

// Deadlines come from a stream of their own: the same periods and
// computation times as without them, each deadline from A to B times its
// period, rounded, and never below the computation time.
TEST(Generator, DeadlinesLeaveTheSetAsItWasAndStayInTheirRange) {
  // Three tasks at 1.8: some of them above 0.8 of their period.
  TaskSetGenerator plain(3, PeriodChoice{});
  TaskSetGenerator withDeadlines(3, PeriodChoice{}, DeadlineChoice{0.3, 0.8});
  int raisedToComputation = 0;
  for (long long k = 0; k < 200; ++k) {
    std::vector<GeneratedTask> tasks = withDeadlines.generate(4, k, 1.8);
    ASSERT_TRUE(sameSet(tasks, plain.generate(4, k, 1.8))) << "set " << k;
    for (const GeneratedTask& task : tasks) {
      int computation = static_cast<int>(std::ceil(task.computation - 1e-9));
      int least = std::max(computation, static_cast<int>(std::lround(0.3 * task.period)));
      int most = std::max(computation, static_cast<int>(std::lround(0.8 * task.period)));
      EXPECT_GE(task.deadline, least) << "set " << k << ", T = " << task.period << ", C = " << task.computation;
      EXPECT_LE(task.deadline, std::min(most, task.period)) << "set " << k << ", T = " << task.period;
      raisedToComputation += task.deadline == computation && computation > std::lround(0.8 * task.period);
    }
  }
  EXPECT_GT(raisedToComputation, 0);  // the floor at the computation time was met
}

TEST(Generator, DeadlineIsTheRoundedFractionHeldBetweenComputationAndPeriod) {
  struct Case {
    GeneratedTask task;
    double fraction;
    int deadline;
  };
  for (const Case& c : {Case{{10, 2.0}, 0.5, 5}, Case{{10, 2.0}, 0.54, 5}, Case{{10, 2.0}, 0.55, 6},
                        Case{{10, 4.1}, 0.3, 5}, Case{{7, 7.0}, 0.5, 7}, Case{{1000, 0.1}, 0.0001, 1},
                        Case{{9, 1.0}, 1.0, 9}}) {
    EXPECT_EQ(TaskSetGenerator::deadlineOf(c.task, c.fraction), c.deadline)
        << "T = " << c.task.period << ", C = " << c.task.computation << ", fraction " << c.fraction;
  }
}

struct BadChoice {
  const char* name;
  int tasks;
  PeriodChoice periods;
  DeadlineChoice deadlines;
};

void PrintTo(const BadChoice& c, std::ostream* out) { *out << c.name; }

class BadChoiceTest : public testing::TestWithParam<BadChoice> {};

TEST_P(BadChoiceTest, IsRefused) {
  BadChoice c = GetParam();
  EXPECT_THROW(TaskSetGenerator(c.tasks, c.periods, c.deadlines), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Choices, BadChoiceTest,
                         testing::Values(BadChoice{"no_tasks", 0, {10, 100, 1, 0}, {}},
                                         BadChoice{"empty_range", 5, {100, 10, 1, 0}, {}},
                                         BadChoice{"period_zero", 5, {0, 10, 1, 0}, {}},
                                         BadChoice{"granularity_not_dividing", 5, {10, 100, 7, 0}, {}},
                                         BadChoice{"hyperperiod_too_large", 5, {10, 100, 1, 1LL << 40}, {}},
                                         BadChoice{"deadlines_reversed", 5, {10, 100, 1, 0}, {0.9, 0.5}},
                                         BadChoice{"deadlines_past_period", 5, {10, 100, 1, 0}, {0.5, 1.5}}),
                         [](const testing::TestParamInfo<BadChoice>& info) { return info.param.name; });

}  // namespace
