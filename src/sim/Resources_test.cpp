// Critical sections in the simulation: the classic priority inversion
// under each protocol against the schedule worked by hand, tick for tick;
// a deadlock of nested sections found under pip and prevented by pcp and
// srp; chained blocking under pip; and, over thousands of generated sets on
// the exact clock, the tests with blocking against the simulation.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "analysis/Analysis.h"
#include "analysis/Blocking.h"
#include "base/Format.h"
#include "base/Transcript.h"
#include "input/TaskSetReader.h"
#include "report/MissReport.h"
#include "sim/Simulator.h"
#include "testing/TestSupport.h"

namespace {

struct Simulated {
  TaskSet set;
  Analysis analysis;
  Schedule record;
  std::string err;  // standard error while it ran
};

Simulated simulate(const std::string& text, Protocol protocol, Policy policy = Policy::kRm) {
  Transcript silent(true);
  Simulated result;
  testing::internal::CaptureStderr();
  result.set = TaskSetReader::readText("set.in", text, silent, policy);
  result.set.protocol = protocol;
  result.analysis = analyseTaskSet(result.set, silent);
  Simulator simulator(result.set, silent);
  simulator.run();
  result.err = testing::internal::GetCapturedStderr();
  result.record = std::move(simulator.schedule);
  return result;
}

using Spans = std::vector<std::pair<double, double>>;

// The task's first runs as [start, end) in time units.
Spans runsOf(const Simulated& simulated, std::size_t task, std::size_t count) {
  Spans runs;
  for (const Schedule::Run& run : simulated.record.tasks[task].runs) {
    if (runs.size() == count) break;
    runs.emplace_back(Clock::toUnits(run.start), Clock::toUnits(run.end));
  }
  return runs;
}

double units(long long ticks) { return Clock::toUnits(Clock::atTick(ticks)); }

// The textbook inversion: L (period 30) locks S from 1 to 4 of its
// execution; H (20, offset 2) needs S at once; M (25, offset 3) needs no
// resource. Without a protocol M runs while H waits for L; with any of the
// three, L finishes its section first (pip and pcp by inheriting H's
// priority when H waits, srp by running at S's ceiling so that neither H
// nor M starts), then H, then M, then L's rest.
TEST(Resources, ClassicInversionMatchesTheHandWorkedSchedule) {
  ExactClockScope exact;
  const std::string text = kClassicInversion;
  const struct {
    Protocol protocol;
    Spans high, middle, low;
    double highBlocking;     // H's first job, time units
    int lowPriorityInSection;  // the position L runs at while it holds S once H is there
  } cases[] = {
      {Protocol::kNone, {{8, 10}}, {{3, 7}}, {{0, 3}, {7, 8}, {10, 11}}, 6.0, 2},
      {Protocol::kPip, {{4, 6}}, {{6, 10}}, {{0, 4}, {10, 11}}, 2.0, 0},
      {Protocol::kPcp, {{4, 6}}, {{6, 10}}, {{0, 4}, {10, 11}}, 2.0, 0},
      {Protocol::kSrp, {{4, 6}}, {{6, 10}}, {{0, 4}, {10, 11}}, 2.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(protocolName(c.protocol));
    Simulated simulated = simulate(text, c.protocol);
    EXPECT_EQ(runsOf(simulated, 0, 1), c.high);
    EXPECT_EQ(runsOf(simulated, 1, 1), c.middle);
    EXPECT_EQ(runsOf(simulated, 2, c.low.size()), c.low);
    EXPECT_EQ(units(simulated.record.locking.blockingTicks[0][0]), c.highBlocking);
    // L's execution from 2 to 3 holds S (section 0), at the priority the protocol gives it.
    bool found = false;
    for (const Schedule::HeldRun& run : simulated.record.locking.runs[2]) {
      if (run.startTick > 20 || run.endTick <= 20) continue;
      found = true;
      EXPECT_EQ(run.section, 0);
      EXPECT_EQ(run.priority, c.lowPriorityInSection);
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(missedAnyDeadline(simulated.record));
    EXPECT_TRUE(simulated.record.locking.deadlocks.empty());
  }
  // Under none H's wait lasts until L unlocks at 9: one wait, on S, behind L.
  Simulated plain = simulate(text, Protocol::kNone);
  ASSERT_FALSE(plain.record.locking.waits.empty());
  const Schedule::Wait& wait = plain.record.locking.waits.front();
  EXPECT_EQ(wait.task, 0);
  EXPECT_EQ(wait.blocker, 2);
  EXPECT_EQ(plain.set.resources[wait.resource], "S");
  EXPECT_EQ(units(wait.startTick), 2.0);
  EXPECT_EQ(units(wait.endTick), 8.0);
}

// H locks A then B inside it; L locks B then A inside it. Under pip both
// wait for each other at 2: a deadlock, told on standard error and
// recorded, and both jobs miss their deadlines while the next jobs run (the
// same meeting comes again later in the horizon).
// pcp refuses H's lock of A at 1 (B's ceiling is H's priority) and srp
// keeps H from starting, so L finishes both sections first.
TEST(Resources, NestedDeadlockUnderPipIsFoundAndCeilingsPreventIt) {
  ExactClockScope exact;
  ScratchDirectory scratch;
  const std::string text =
      "periodic 20 4 255 0 0 offset=1\nsection 0 3 255 160 160 resource=A\nsection 1 1 255 220 160 resource=B\n"
      "periodic 30 5 0 0 255\nsection 0 4 160 160 255 resource=B\nsection 1 2 160 220 255 resource=A\n";
  Simulated pip = simulate(text, Protocol::kPip);
  ASSERT_FALSE(pip.record.locking.deadlocks.empty());
  const Schedule::Deadlock& deadlock = pip.record.locking.deadlocks[0];
  EXPECT_EQ(units(deadlock.tick), 2.0);
  EXPECT_EQ(deadlock.tasks, (std::vector<int>{1, 0}));
  EXPECT_EQ(pip.err.substr(0, pip.err.find('\n') + 1), "plenvar: deadlock at 2.0: T2 waits for A, held by T1; T1 waits for B, held by T2; these jobs go "
                     "no further and miss their deadlines\n");
  EXPECT_EQ(pip.record.tasks[0].jobs[0].outcome, Schedule::Outcome::kMissed);
  EXPECT_EQ(pip.record.tasks[1].jobs[0].outcome, Schedule::Outcome::kMissed);
  EXPECT_EQ(pip.record.tasks[0].jobs[1].outcome, Schedule::Outcome::kMet);
  for (Protocol protocol : {Protocol::kPcp, Protocol::kSrp}) {
    SCOPED_TRACE(protocolName(protocol));
    Simulated ceiling = simulate(text, protocol);
    EXPECT_TRUE(ceiling.record.locking.deadlocks.empty());
    EXPECT_EQ(ceiling.err, "");
    EXPECT_EQ(runsOf(ceiling, 1, 2), (Spans{{0, 4}, {8, 9}}));
    EXPECT_EQ(runsOf(ceiling, 0, 1), (Spans{{4, 8}}));
    EXPECT_FALSE(missedAnyDeadline(ceiling.record));
  }
}

// H (offset 4) locks A and then B; L locks A from 1 to 5 of its
// execution; M (offset 2) locks B at once. Under pip M locks B at 2, so H
// waits behind L (4 to 7) and then behind M (8 to 9): chained blocking, 4
// units. Under pcp M may not lock B while L holds A, whose ceiling is H's
// priority; L inherits M's and then H's priority, and H waits once, behind
// L, 1 unit.
TEST(Resources, ChainedBlockingUnderPipOnceUnderPcp) {
  ExactClockScope exact;
  const std::string text =
      "periodic 20 3 255 0 0 offset=4\nsection 0 1 255 160 160 resource=A\nsection 1 1 255 220 160 resource=B\n"
      "periodic 30 4 0 160 0 offset=2\nsection 0 3 160 255 160 resource=B\n"
      "periodic 40 6 0 0 255\nsection 1 4 160 160 255 resource=A\n";
  Simulated pip = simulate(text, Protocol::kPip);
  std::set<int> pipBlockers;
  for (const Schedule::Wait& wait : pip.record.locking.waits) {
    if (wait.task == 0 && wait.job == 0) pipBlockers.insert(wait.blocker);
  }
  EXPECT_EQ(pipBlockers, (std::set<int>{1, 2}));
  Simulated pcp = simulate(text, Protocol::kPcp);
  std::set<int> pcpBlockers;
  for (const Schedule::Wait& wait : pcp.record.locking.waits) {
    if (wait.task == 0 && wait.job == 0) pcpBlockers.insert(wait.blocker);
  }
  EXPECT_EQ(pcpBlockers, (std::set<int>{2}));
  EXPECT_EQ(units(pip.record.locking.blockingTicks[0][0]), 4.0);
  EXPECT_EQ(units(pcp.record.locking.blockingTicks[0][0]), 1.0);
  EXPECT_EQ(runsOf(pip, 0, 2), (Spans{{7, 8}, {9, 11}}));
  EXPECT_EQ(runsOf(pcp, 0, 1), (Spans{{5, 8}}));
}

// A random set of two to four tasks whose jobs lock A and B, their
// sections nested when nested, else one after another.
std::string randomSet(std::mt19937& random, bool nested, bool constrained) {
  const int periods[] = {5, 6, 8, 10, 12, 15, 20, 24, 30, 40};
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string text;
  for (int n = pick(2, 4); n > 0; --n) {
    int period = periods[pick(0, 9)];
    int ticks = pick(2, period * 5);
    text += format("periodic %d %.1f 0 0 0", period, ticks / 10.0);
    if (constrained) text += format(" deadline=%d", pick(std::max(1, (ticks + 9) / 10), period));
    text += "\n";
    int start = pick(0, ticks - 1);
    int length = pick(1, std::min(ticks - start, 20));
    int resource = pick(0, 1);
    if (pick(0, 3) == 0) continue;
    text += format("section %.1f %.1f 255 0 0 resource=%c\n", start / 10.0, length / 10.0, "AB"[resource]);
    int end = start + length;
    if (nested && length > 1 && pick(0, 1)) {
      int innerStart = pick(start, end - 1);
      text += format("section %.1f %.1f 0 255 0 resource=%c\n", innerStart / 10.0, pick(1, end - innerStart) / 10.0,
                     "AB"[1 - resource]);
    } else if (end < ticks && pick(0, 1)) {
      int second = pick(end, ticks - 1);
      text += format("section %.1f %.1f 0 255 0 resource=%c\n", second / 10.0, pick(1, ticks - second) / 10.0,
                     "AB"[1 - resource]);
    }
  }
  return text;
}

// Whenever the test with blocking accepts, no job misses; pcp and srp never
// deadlock, and each job is kept waiting behind one job at most, for no
// longer than its bound. pip is generated without nesting, for which its
// bound holds.
TEST(Resources, TestsWithBlockingAreNeverContradicted) {
  ExactClockScope exact;
  ScratchDirectory scratch;
  const struct {
    Protocol protocol;
    Policy policy;
    bool nested;
    bool constrained;
  } cases[] = {
      {Protocol::kPip, Policy::kRm, false, false},
      {Protocol::kPcp, Policy::kRm, true, false},
      {Protocol::kSrp, Policy::kRm, true, false},
      {Protocol::kSrp, Policy::kDm, true, true},
      {Protocol::kSrp, Policy::kEdf, true, true},
  };
  std::mt19937 random(24);
  for (const auto& c : cases) {
    SCOPED_TRACE(format("%s under %s", protocolName(c.protocol), policyName(c.policy)));
    const int sets = 1000;
    int accepted = 0;
    int missesAfterAcceptance = 0;
    for (int i = 0; i < sets; ++i) {
      std::string text = randomSet(random, c.nested, c.constrained);
      Simulated simulated = simulate(text, c.protocol, c.policy);
      bool missed = missedAnyDeadline(simulated.record);
      accepted += simulated.analysis.responseTimeAccepted;
      missesAfterAcceptance += simulated.analysis.responseTimeAccepted && missed;
      ASSERT_FALSE(simulated.analysis.responseTimeAccepted && missed) << text;
      // A set whose dice gave no section runs the plain tick loop.
      if (c.protocol == Protocol::kPip || !simulated.set.hasSections()) continue;
      ASSERT_TRUE(simulated.record.locking.deadlocks.empty()) << text;
      std::vector<BlockingBound> bounds = blockingBounds(simulated.set);
      for (std::size_t t = 0; t < simulated.set.tasks.size(); ++t) {
        for (long long ticks : simulated.record.locking.blockingTicks[t]) {
          ASSERT_LE(ticks, bounds[t].ticks) << "task " << t << " of\n" << text;
        }
      }
      std::map<std::pair<int, std::size_t>, std::set<int>> blockers;  // per task and job
      for (const Schedule::Wait& wait : simulated.record.locking.waits) {
        std::set<int>& ofJob = blockers[{wait.task, wait.job}];
        ofJob.insert(wait.blocker);
        ASSERT_LE(ofJob.size(), 1u) << "task " << wait.task << " job " << wait.job << " of\n" << text;
      }
    }
    std::printf("[ sections ] %s under %s: %d sets, %d accepted, %d misses after acceptance\n",
                protocolName(c.protocol), policyName(c.policy), sets, accepted, missesAfterAcceptance);
    EXPECT_GT(accepted, sets / 10);
    EXPECT_LT(accepted, sets * 9 / 10);
  }
}

// Sections on resources that no other task locks change nothing: the
// schedule is the one of the same set without sections, under every
// protocol and policy, which ties the locking tick loop to the plain one.
TEST(Resources, UnsharedSectionsLeaveTheScheduleAsItWas) {
  ExactClockScope exact;
  ScratchDirectory scratch;
  const int periods[] = {4, 5, 6, 8, 10, 12, 15, 20, 24, 30};
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string plain;
    std::string locked;
    for (int n = 2 + i % 3, task = 0; task < n; ++task) {
      int period = periods[std::uniform_int_distribution<int>(0, 9)(random)];
      int ticks = std::uniform_int_distribution<int>(1, period * 4)(random);
      std::string record = format("periodic %d %.1f 0 0 0\n", period, ticks / 10.0);
      plain += record;
      locked += record + format("section 0 %.1f 0 0 0 resource=R%d\n", ticks / 10.0, task);
    }
    for (Policy policy : {Policy::kRm, Policy::kEdf}) {
      Simulated without = simulate(plain, Protocol::kNone, policy);
      for (Protocol protocol : {Protocol::kNone, Protocol::kPip, Protocol::kPcp, Protocol::kSrp}) {
        if (!protocolAppliesTo(protocol, policy)) continue;
        Simulated with = simulate(locked, protocol, policy);
        for (std::size_t t = 0; t < without.set.tasks.size(); ++t) {
          ASSERT_EQ(std::vector<Schedule::Run>(with.record.tasks[t].runs).size(),
                    std::vector<Schedule::Run>(without.record.tasks[t].runs).size())
              << protocolName(protocol) << " " << policyName(policy) << "\n" << locked;
          for (std::size_t r = 0; r < without.record.tasks[t].runs.size(); ++r) {
            ASSERT_EQ(with.record.tasks[t].runs[r].startTick, without.record.tasks[t].runs[r].startTick) << locked;
            ASSERT_EQ(with.record.tasks[t].runs[r].endTick, without.record.tasks[t].runs[r].endTick) << locked;
          }
        }
      }
    }
  }
}

}  // namespace
