// The experiment's judge gives the verdicts that the program prints for the
// same set written as a task-set file, and its two tests agree with each
// other: a set the response-time test rejects is never accepted by the
// utilisation bound.
#include "experiment/ExperimentJudge.h"

#include "base/Format.h"
#include "experiment/TaskSetGenerator.h"
#include "testing/TestSupport.h"

namespace {

std::string asTaskSetFile(const std::vector<GeneratedTask>& tasks) {
  std::string text;
  for (const GeneratedTask& task : tasks) text += format("periodic %d %.1f 0 0 0\n", task.period, task.computation);
  return text;
}

TEST(ExperimentJudge, AgreesWithTheProgramOnGeneratedSets) {
  ScratchDirectory scratch;
  PeriodChoice choice;
  choice.hyperperiod = 100;  // short horizons keep the program's charts small
  TaskSetGenerator generator(8, choice);
  int rejections = 0, acceptances = 0;
  for (long long k = 0; k < 150; ++k) {
    std::vector<GeneratedTask> tasks = generator.generate(21, k, 0.75 + 0.002 * k);
    auto loaded = loadTaskSet("set", asTaskSetFile(tasks));
    bool sufficient = loaded->analysis.utilisationAccepted;
    bool accurate = loaded->analysis.responseTimeAccepted;
    Verdict verdict = judgeTaskSet(tasks);
    EXPECT_EQ(verdict.utilisationAccepted, sufficient) << "set " << k << "\n" << asTaskSetFile(tasks);
    EXPECT_EQ(verdict.responseTimeAccepted, accurate) << "set " << k << "\n" << asTaskSetFile(tasks);
    (accurate ? acceptances : rejections)++;
  }
  // Both answers occur, so both paths were compared.
  EXPECT_GT(acceptances, 10);
  EXPECT_GT(rejections, 10);
}

struct KnownSet {
  const char* name;
  std::vector<GeneratedTask> tasks;
  bool utilisation;
  bool responseTime;
  bool simulation;
  long long missedJobs;
  double worstResponseOverPeriod;  // over the met jobs of the simulation
  Policy policy = Policy::kRm;
};

void PrintTo(const KnownSet& c, std::ostream* out) { *out << c.name; }

class KnownSetTest : public testing::TestWithParam<KnownSet> {};

TEST_P(KnownSetTest, GivesTheVerdictsWorkedByHand) {
  ExactClockScope exact;
  const KnownSet& c = GetParam();
  Verdict verdict = judgeTaskSet(c.tasks, c.policy);
  EXPECT_EQ(verdict.utilisationAccepted, c.utilisation);
  EXPECT_EQ(verdict.responseTimeAccepted, c.responseTime);
  EXPECT_EQ(verdict.simulationAccepted, c.simulation);
  EXPECT_EQ(verdict.missedJobs, c.missedJobs);
  EXPECT_DOUBLE_EQ(verdict.worstResponseOverPeriod, c.worstResponseOverPeriod);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, KnownSetTest,
    testing::Values(
        // U = 0.6 < 0.828; w = 1 and 1 + 4 = 5 of 10: T(10, 4) runs from 1 to 5.
        KnownSet{"polling_example", {{10, 4.0}, {5, 1.0}}, true, true, true, 0, 0.5},
        // U = 0.833 > 0.828, yet w = 2 + 2 = 4 <= 6 (the bound is only sufficient).
        KnownSet{"bound_rejects_rta_accepts", {{4, 2.0}, {6, 2.0}}, false, true, true, 0, 4.0 / 6.0},
        // U = 1 with harmonic periods: w = 2 + 2 * 1 = 4, just within 4.
        KnownSet{"full_harmonic", {{2, 1.0}, {4, 2.0}}, false, true, true, 0, 1.0},
        // U = 1.17: in every 12 units T(4, 2) gets 1 of 2 in the first two
        // periods and meets its third job at the end; T(3, 2) takes 2 of 3
        // always. The horizon of 100 holds 8 such cycles, 16 misses, and the
        // first job of a ninth, unfinished at its deadline, the horizon: 17.
        KnownSet{"overloaded", {{3, 2.0}, {4, 2.0}}, false, false, false, 17, 1.0},
        // Equal periods: the later one waits for the earlier, 1 + 1 = 2.
        KnownSet{"equal_periods", {{5, 1.0}, {5, 1.0}}, true, true, true, 0, 0.4},
        // U = 1: EDF runs T(5, 2.5) at 4 ahead of T(2, 1)'s job due at 6,
        // finishing at 4.5; its second job, due at 10, ties with T(2, 1)'s
        // fifth and goes second, finishing at 10: 5 of 5.
        KnownSet{"edf_at_full_utilisation", {{2, 1.0}, {5, 2.5}}, true, true, true, 0, 1.0, Policy::kEdf},
        // T(10, 3) due at 4: under rm it runs after T(5, 2), 2 to 5, and
        // misses each of its 10 deadlines; T(5, 2) takes 2 of 5 at most.
        KnownSet{"rm_misses_a_short_deadline", {{10, 3.0, 4}, {5, 2.0}}, false, false, false, 10, 0.4},
        // Under dm it runs first, 0 to 3, and T(5, 2) ends at 5: density
        // 3/4 + 2/5 is above the bound, but the response times fit.
        KnownSet{"dm_meets_it", {{10, 3.0, 4}, {5, 2.0}}, false, true, true, 0, 1.0, Policy::kDm},
        // EDF runs the same schedule: the job due at 4 before the one due at 5.
        KnownSet{"edf_meets_it", {{10, 3.0, 4}, {5, 2.0}}, true, true, true, 0, 1.0, Policy::kEdf}),
    [](const testing::TestParamInfo<KnownSet>& info) { return info.param.name; });

TEST(ExperimentJudge, ResponseTimeRejectionIsNeverAcceptedByTheBound) {
  TaskSetGenerator generator(6, PeriodChoice{});
  int rejected = 0;
  for (long long k = 0; k < 3000; ++k) {
    std::vector<GeneratedTask> ordered = inPriorityOrder(generator.generate(8, k, 0.7 + 0.0001 * k));
    double worst = 0.0;
    if (!responseTimeAccepted(ordered, worst)) {
      ++rejected;
      EXPECT_FALSE(utilisationAccepted(ordered)) << "set " << k;
    }
  }
  EXPECT_GT(rejected, 100);
}

// With synchronous releases each policy's exact test (response times under
// rm and dm, processor demand under edf) is the simulation's verdict, on
// sets with deadlines below their periods: the policy reaches the
// simulation and the tests alike.
TEST(ExperimentJudge, EachPolicysExactTestIsItsSimulationsVerdict) {
  ExactClockScope exact;
  PeriodChoice choice;
  choice.hyperperiod = 200;
  TaskSetGenerator generator(5, choice, DeadlineChoice{0.5, 1.0});
  for (Policy policy : {Policy::kRm, Policy::kDm, Policy::kEdf}) {
    int accepted = 0, rejected = 0;
    for (long long k = 0; k < 200; ++k) {
      std::vector<GeneratedTask> tasks = generator.generate(5, k, 0.6 + 0.002 * k);
      Verdict verdict = judgeTaskSet(tasks, policy);
      ASSERT_TRUE(verdict.simulated());
      EXPECT_EQ(verdict.responseTimeAccepted, verdict.simulationAccepted)
          << policyName(policy) << ", set " << k << "\n" << taskSetText(inPriorityOrder(tasks));
      (verdict.simulationAccepted ? accepted : rejected)++;
    }
    EXPECT_GT(accepted, 20) << policyName(policy);
    EXPECT_GT(rejected, 20) << policyName(policy);
  }
}

// Hyperperiods at the limit are simulated; one above it is not, whatever the
// tests say of the set.
TEST(ExperimentJudge, SimulatesNoHyperperiodAboveTheLimit) {
  ExactClockScope exact;
  SimulationOutcome atLimit = simulateExactly({{1, 0.1}, {100000, 0.1}});
  EXPECT_TRUE(atLimit.accepted);
  EXPECT_EQ(atLimit.missedJobs, 0);
  Verdict above = judgeTaskSet({{997, 1.0}, {991, 1.0}, {983, 1.0}});  // hyperperiod 971,230,541
  EXPECT_TRUE(above.responseTimeAccepted);
  EXPECT_FALSE(above.simulationAccepted);
  EXPECT_EQ(above.missedJobs, -1);
}

TEST(ExperimentJudge, ReadsComputationAsTheProgramDoes) {
  for (int tenths = 1; tenths < 100000; tenths += 7) {
    GeneratedTask task{1000000, tenths / 10.0};
    std::string text = format("%.1f", task.computation);
    EXPECT_EQ(computationAsRead(task), std::strtof(text.c_str(), nullptr)) << text;
  }
}

}  // namespace
