// The policies, deadlines and offsets in the simulation: who runs under
// each policy, when a job is missed, when an offset task is first released;
// and the agreement of each policy's exact test with the simulation over
// thousands of generated sets on the exact clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "analysis/Analysis.h"
#include "base/Format.h"
#include "base/Transcript.h"
#include "input/TaskSetReader.h"
#include "report/MissReport.h"
#include "sim/Simulator.h"
#include "testing/TestSupport.h"

namespace {

// The set simulated silently under the policy, with its analysis.
struct Simulated {
  TaskSet set;
  Analysis analysis;
  Schedule record;
};

Simulated simulate(const std::string& text, Policy policy) {
  Transcript silent(true);
  Simulated result;
  testing::internal::CaptureStderr();
  result.set = TaskSetReader::readText("set.in", text, silent, policy);
  result.analysis = analyseTaskSet(result.set, silent);
  Simulator simulator(result.set, silent);
  simulator.run();
  testing::internal::GetCapturedStderr();
  result.record = std::move(simulator.schedule);
  return result;
}

// Each run of the task as [start, end) in time units.
std::vector<std::pair<double, double>> runsOf(const Simulated& simulated, std::size_t task, std::size_t count) {
  std::vector<std::pair<double, double>> runs;
  for (const Schedule::Run& run : simulated.record.tasks[task].runs) {
    if (runs.size() == count) break;
    runs.emplace_back(Clock::toUnits(run.start), Clock::toUnits(run.end));
  }
  return runs;
}

using Runs = std::vector<std::pair<double, double>>;

// (5, 2) and (7, 4), U = 0.971: rate-monotonic misses T2's first deadline;
// under EDF T2's job, due at 7, runs before T1's second, due at 10.
TEST(Policies, EdfSchedulesWhatRateMonotonicMisses) {
  ExactClockScope exact;
  const std::string text = "periodic 5 2 255 0 0\nperiodic 7 4 0 0 255\n";
  Simulated rm = simulate(text, Policy::kRm);
  Simulated edf = simulate(text, Policy::kEdf);
  EXPECT_EQ(runsOf(rm, 1, 2), (Runs{{2, 5}, {7, 10}}));
  EXPECT_EQ(rm.record.tasks[1].jobs[0].outcome, Schedule::Outcome::kMissed);
  EXPECT_EQ(runsOf(edf, 0, 3), (Runs{{0, 2}, {6, 8}, {12, 14}}));
  EXPECT_EQ(runsOf(edf, 1, 2), (Runs{{2, 6}, {8, 12}}));
  EXPECT_FALSE(missedAnyDeadline(edf.record));
  EXPECT_TRUE(edf.analysis.responseTimeAccepted);
}

// A deadline below the period: the job is missed at its deadline, 7, and
// runs on until its next release. Deadline-monotonic gives the shorter
// deadline the higher priority, whatever the periods.
TEST(Policies, MissedAtTheDeadlineAndOrderedByIt) {
  ExactClockScope exact;
  Simulated late = simulate("periodic 4 1 0 0 0 deadline=2\nperiodic 6 2 0 0 0 deadline=4\n"
                            "periodic 12 3 0 0 0 deadline=7\n",
                            Policy::kRm);
  const Schedule::Job first = late.record.tasks[2].jobs[0];
  EXPECT_EQ(first.outcome, Schedule::Outcome::kMissed);
  EXPECT_EQ(Clock::toUnits(first.deadline), 7.0);
  EXPECT_EQ(runsOf(late, 2, 3), (Runs{{3, 4}, {5, 6}, {9, 10}}));

  const std::string text = "periodic 4 2 0 0 0\nperiodic 10 1 0 0 0 deadline=1\n";
  Simulated rm = simulate(text, Policy::kRm);
  Simulated dm = simulate(text, Policy::kDm);
  EXPECT_EQ(dm.set.tasks[0].period, 10);
  EXPECT_EQ(rm.record.tasks[1].jobs[0].outcome, Schedule::Outcome::kMissed);
  EXPECT_FALSE(missedAnyDeadline(dm.record));
  EXPECT_EQ(runsOf(dm, 0, 1), (Runs{{0, 1}}));
}

// An offset task is first released at its offset, then every period; the
// horizon is the largest offset plus two hyperperiods.
TEST(Policies, OffsetsDelayTheFirstRelease) {
  ExactClockScope exact;
  Simulated offset = simulate("periodic 60 1 0 0 0\nperiodic 40 2 0 0 0 offset=10\n", Policy::kRm);
  EXPECT_EQ(offset.set.horizonUnits, 10 + 2 * 120);
  std::vector<double> releases;
  for (const Schedule::Job& job : offset.record.tasks[0].jobs) releases.push_back(Clock::toUnits(job.release));
  EXPECT_EQ(releases, (std::vector<double>{10, 50, 90, 130, 170, 210}));
  EXPECT_EQ(runsOf(offset, 0, 1), (Runs{{10, 12}}));
  EXPECT_EQ(runsOf(offset, 1, 1), (Runs{{0, 1}}));
}

// Random sets of two to five periodic tasks with tenths of computation and
// whole deadlines from the computation to the period; the periods divide
// 120, which keeps every horizon short.
std::string randomSet(std::mt19937& random, bool constrained) {
  const int periods[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 24, 30, 40};
  std::uniform_int_distribution<int> count(2, 5), pick(0, 12), tenths(1, 60);
  std::string text;
  for (int i = count(random); i > 0; --i) {
    int t = periods[pick(random)];
    double c = std::min(tenths(random), 10 * t) / 10.0;
    text += format("periodic %d %.1f 0 0 0", t, c);
    if (constrained) {
      int d = std::uniform_int_distribution<int>(std::max(1, static_cast<int>(std::ceil(c))), t)(random);
      text += format(" deadline=%d", d);
    }
    text += "\n";
  }
  return text;
}

// The exact test of each policy against the simulation, on sets released
// together: fixed priorities by deadline and response-time analysis; EDF
// with deadlines at the periods and the utilisation at most 1; EDF with
// deadlines below them and the processor-demand test.
TEST(Policies, ExactTestsAgreeWithTheSimulation) {
  ExactClockScope exact;
  ScratchDirectory scratch;
  const struct {
    const char* what;
    Policy policy;
    bool constrained;
  } cases[] = {
      {"dm, response-time analysis", Policy::kDm, true},
      {"edf, utilisation at most 1", Policy::kEdf, false},
      {"edf, processor demand", Policy::kEdf, true},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int accepted = 0;
    const int sets = 1500;
    for (int i = 0; i < sets; ++i) {
      std::string text = randomSet(random, c.constrained);
      Simulated simulated = simulate(text, c.policy);
      ASSERT_EQ(simulated.analysis.responseTimeAccepted, !missedAnyDeadline(simulated.record)) << text;
      accepted += simulated.analysis.responseTimeAccepted;
    }
    EXPECT_GT(accepted, sets / 10);
    EXPECT_LT(accepted, sets * 9 / 10);
  }
}

// Deferrable servers with random requests beside periodic tasks, on the
// exact clock: whenever the response-time test with each server's release
// jitter accepts a periodic task, no job of it misses in the simulation.
// The plain test, which takes a server as a periodic task, is not safe: some
// of these sets show it.
TEST(Policies, SafeServerTestIsNeverContradicted) {
  ExactClockScope exact;
  ScratchDirectory scratch;
  const int periods[] = {4, 5, 6, 8, 10, 12, 15, 20, 24, 30, 40};
  std::mt19937 random(9);
  std::uniform_int_distribution<int> pick(0, 10), tenths(1, 40), count(1, 3);
  int safelyAccepted = 0;
  int plainOnly = 0;
  for (int set = 0; set < 1500; ++set) {
    int period = periods[pick(random)];
    std::string text = format("deferrable_server %d %.1f 0 0 255\n", period,
                              std::min(tenths(random), 5 * period) / 10.0);
    for (int r = count(random) + 1; r > 0; --r) {
      text += format("aperiodic %d %.1f 0 0 255\n", std::uniform_int_distribution<int>(0, 90)(random),
                     tenths(random) / 5.0);
    }
    for (int i = count(random); i > 0; --i) {
      int t = periods[pick(random)];
      text += format("periodic %d %.1f 0 0 0\n", t, std::min(tenths(random), 4 * t) / 10.0);
    }
    Simulated simulated = simulate(text, Policy::kRm);
    for (std::size_t i = 0; i < simulated.set.tasks.size(); ++i) {
      if (simulated.set.tasks[i].isServer()) continue;
      bool missed = false;
      for (const Schedule::Job& job : simulated.record.tasks[i].jobs) {
        missed = missed || job.outcome == Schedule::Outcome::kMissed;
      }
      bool safe = simulated.analysis.safeSchedulable[i];
      ASSERT_FALSE(safe && missed) << "task " << i << " of\n" << text;
      safelyAccepted += safe;
      plainOnly += missed && simulated.analysis.schedulable[i];
    }
  }
  EXPECT_GT(safelyAccepted, 500);
  EXPECT_GT(plainOnly, 0);  // the plain test's acceptance was wrong for these
}

}  // namespace
