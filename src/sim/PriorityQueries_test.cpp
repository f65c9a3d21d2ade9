// The priority queries answer from a summary that the tick loop keeps instead
// of scanning the task list, the tick loop steps only the busy tasks, and the
// releases come from a calendar and the time unit that the clock's tick
// begins, worked out once per clock value. These tests compare each with the
// plain rule it stands for: whole simulations taken one task step at a time
// for the queries and the busy tasks, and clocks in any order for the unit.
#include <algorithm>
#include <climits>

#include "base/Format.h"
#include "testing/TestSupport.h"

namespace {

// A task ahead of the given one (positions 0 to priority - 2) is running.
bool scanHigherRunning(const Simulator& simulator, const Task& task) {
  for (int i = 0; i <= task.priority - 2; ++i) {
    if (simulator.tasks[i]->running) return true;
  }
  return false;
}

// A task behind it (positions priority to the end) is running.
bool scanLowerRunning(const Simulator& simulator, const Task& task) {
  for (std::size_t i = task.priority; i < simulator.tasks.size(); ++i) {
    if (simulator.tasks[i]->running) return true;
  }
  return false;
}

// A task behind it had work left at the end of the last tick: tasks behind
// have not taken this tick's step yet.
bool scanLowerWillRun(const std::vector<bool>& pendingAtLastTick, const Task& task) {
  for (std::size_t i = task.priority; i < pendingAtLastTick.size(); ++i) {
    if (pendingAtLastTick[i]) return true;
  }
  return false;
}

// How often each query answered true and false, and the first disagreement.
struct Tally {
  int answers[3][2] = {};
  int disagreements = 0;
  std::string first;

  void note(int query, bool fast, bool scan, const Simulator& simulator, int position) {
    ++answers[query][scan];
    if (fast == scan) return;
    if (disagreements++ == 0) {
      const char* names[] = {"isHigherRunning", "isLowerRunning", "lowerTaskWillRun"};
      first = format("%s of the task at position %d at clock %.7g: fast %d, scan %d", names[query], position,
                     simulator.currentTime, fast, scan);
    }
  }
};

// Runs the whole horizon stepping every task, comparing the queries before
// every step, and beside it the tick loop as it runs, which steps only the
// busy tasks: both must have the same tasks running and the same work done
// after every tick.
void simulateComparing(Simulator& simulator, Simulator& fast, Tally& tally) {
  testing::internal::CaptureStdout();
  std::vector<bool> pendingAtLastTick(simulator.tasks.size());
  for (std::size_t i = 0; i < simulator.tasks.size(); ++i) {
    pendingAtLastTick[i] = simulator.tasks[i]->work > simulator.tasks[i]->executed;
  }
  while (simulator.currentTime < simulator.horizonUnits) {
    simulator.beginTick();
    for (int i = 0; i < static_cast<int>(simulator.tasks.size()); ++i) {
      const Task& task = *simulator.tasks[i];
      tally.note(0, task.isHigherRunning(simulator), scanHigherRunning(simulator, task), simulator, i);
      tally.note(1, task.isLowerRunning(simulator), scanLowerRunning(simulator, task), simulator, i);
      tally.note(2, task.lowerTaskWillRun(simulator), scanLowerWillRun(pendingAtLastTick, task), simulator, i);
      simulator.stepTask(i);
    }
    simulator.endTick();
    fast.runTick();
    for (std::size_t i = 0; i < simulator.tasks.size(); ++i) {
      const Task& task = *simulator.tasks[i];
      pendingAtLastTick[i] = task.work > task.executed;
      ASSERT_EQ(fast.tasks[i]->running, task.running) << "task " << i << " at clock " << simulator.currentTime;
      ASSERT_EQ(fast.tasks[i]->executed, task.executed) << "task " << i << " at clock " << simulator.currentTime;
    }
  }
  testing::internal::GetCapturedStdout();
}

struct NamedSet {
  const char* name;
  const char* text;
};

const NamedSet kTaskSets[] = {
    {"sporadic_example",
     "periodic 5 1 255 0 0\n"
     "simple_sporadic_server 10 2 0 0 255\n"
     "aperiodic 1 1 0 0 255\naperiodic 3 1.5 0 0 255\naperiodic 12 0.5 0 0 255\n"
     "periodic 15 3 0 160 0\n"},
    {"equal_periods",
     "periodic 5 2 255 0 0\n"
     "deferrable_server 5 1 0 0 255\naperiodic 0 0.7 0 0 255\naperiodic 6 2 0 0 255\n"
     "periodic 5 0.5 0 160 0\n"
     "pooling_server 5 1 0 0 200\naperiodic 1 0.4 0 0 200\naperiodic 11 3 0 0 200\n"
     "simple_sporadic_server 5 1 0 90 200\naperiodic 2 1.2 0 90 200\naperiodic 30 0.3 0 90 200\n"
     "periodic 3 1 90 90 0\n"
     "periodic 5 0 90 0 90\n"},
    {"overloaded_with_servers",
     "pooling_server 4 1.5 0 0 255\naperiodic 1 1 0 0 255\naperiodic 2 1.5 0 0 255\naperiodic 9 0.5 0 0 255\n"
     "periodic 5 1 255 0 0\n"
     "simple_sporadic_server 8 1 0 0 200\naperiodic 3 0.5 0 0 200\naperiodic 21 1 0 0 200\naperiodic 42 4 0 0 200\n"
     "periodic 6 2.5 0 160 0\n"
     "deferrable_server 12 1.5 160 0 160\naperiodic 6 1 160 0 160\naperiodic 30 2 160 0 160\n"
     "periodic 20 7 120 80 0\n"
     "periodic 40 9 20 80 0\n"},
};

TEST(PriorityQueries, AgreeWithPlainScansOverWholeRuns) {
  ScratchDirectory scratch;
  Tally tally;
  for (const NamedSet& set : kTaskSets) {
    SCOPED_TRACE(set.name);
    auto loaded = loadTaskSet(set.name, set.text);
    auto fast = loadTaskSet(set.name, set.text);
    Tally own;
    simulateComparing(loaded->simulator, fast->simulator, own);
    EXPECT_EQ(own.disagreements, 0) << own.first;
    EXPECT_GE(loaded->simulator.currentTime, loaded->taskSet.horizonUnits);
    for (int query = 0; query < 3; ++query) {
      for (int answer = 0; answer < 2; ++answer) tally.answers[query][answer] += own.answers[query][answer];
    }
  }
  // The runs must have put every query both ways, or the comparison proves little.
  for (int query = 0; query < 3; ++query) {
    EXPECT_GT(tally.answers[query][0], 0) << "query " << query << " never answered false";
    EXPECT_GT(tally.answers[query][1], 0) << "query " << query << " never answered true";
  }
}

// The unit that a clock's tick begins is worked out once per clock value:
// the value kept for one clock must never answer for another.
TEST(UnitStartingNow, AgreesWithTheTickIndexForAnyClock) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("periods", "periodic 1 0.5 0 0 0\n");
  std::vector<float> clocks;
  for (float clock = 0.0f; clock < 2000.0f; clock = Clock::afterTick(clock)) clocks.push_back(clock);
  std::vector<float> order(clocks.rbegin(), clocks.rend());
  order.insert(order.end(), {-3.0f, -2.9999993f, 0.0f, 7.0f, -7.0f, 1e6f, 2.9999993f});
  order.insert(order.end(), clocks.begin(), clocks.end());
  int units = 0;
  int disagreements = 0;
  for (float clock : order) {
    loaded->simulator.currentTime = clock;
    long long index = Clock::tickIndex(clock);
    long long rule = index % 10 == 0 ? index / 10 : Simulator::kNoUnit;
    units += rule != Simulator::kNoUnit;
    if (loaded->simulator.unitStartingNow() != rule && disagreements++ == 0) ADD_FAILURE() << "clock " << clock;
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(units, 400);
}

// The release calendar against the rule it stands for: a period starts in a
// tick whose index is a multiple of the period x 10, also where the drifting
// clock repeats an index, and nowhere in an index it skips.
TEST(ReleaseCalendar, ReleasesWhereTheTickIndexIsAMultipleOfThePeriod) {
  const int periods[] = {1, 3, 7, 10, 22};
  ReleaseCalendar calendar;
  for (int position = 0; position < 5; ++position) calendar.add(position, periods[position]);
  int releases = 0;
  for (float clock = 0.0f; clock < 3000.0f; clock = Clock::afterTick(clock)) {
    long long index = Clock::tickIndex(clock);
    std::vector<int> expected;
    for (int position = 0; position < 5; ++position) {
      if (index % (periods[position] * 10LL) == 0) expected.push_back(position);
    }
    std::vector<int> due;
    if (index % 10 == 0) due = calendar.dueAt(index / 10);
    std::sort(due.begin(), due.end());
    ASSERT_EQ(due, expected) << "clock " << clock;
    releases += static_cast<int>(due.size());
  }
  EXPECT_GT(releases, 4000);
}

}  // namespace
