// The priority queries answer from a summary that the tick loop keeps instead
// of scanning the task list, and periodPoint from the time unit that the
// clock's tick begins, worked out once per clock value. These tests compare
// both with the plain rules they stand for: whole simulations taken one task
// step at a time for the queries, and clocks in any order for periodPoint.
#include <climits>

#include "Format.h"
#include "TestSupport.h"

namespace {

// A task ahead of the given one (positions 0 to priority - 2) is running.
bool scanHigherRunning(const TimeLine& timeLine, const Task& task) {
  for (int i = 0; i <= task.priority - 2; ++i) {
    if (timeLine.tasks[i]->running) return true;
  }
  return false;
}

// A task behind it (positions priority to the end) is running.
bool scanLowerRunning(const TimeLine& timeLine, const Task& task) {
  for (std::size_t i = task.priority; i < timeLine.tasks.size(); ++i) {
    if (timeLine.tasks[i]->running) return true;
  }
  return false;
}

// A task behind it still has work.
bool scanLowerWillRun(const TimeLine& timeLine, const Task& task) {
  for (std::size_t i = task.priority; i < timeLine.tasks.size(); ++i) {
    if (timeLine.tasks[i]->computation > timeLine.tasks[i]->executed) return true;
  }
  return false;
}

// How often each query answered true and false, and the first disagreement.
struct Tally {
  int answers[3][2] = {};
  int disagreements = 0;
  std::string first;

  void note(int query, bool fast, bool scan, const TimeLine& timeLine, int position) {
    ++answers[query][scan];
    if (fast == scan) return;
    if (disagreements++ == 0) {
      const char* names[] = {"isHigherRunning", "isLowerRunning", "lowerTaskWillRun"};
      first = format("%s of the task at position %d at clock %.7g: fast %d, scan %d", names[query], position,
                     timeLine.currentTime, fast, scan);
    }
  }
};

// Runs the whole horizon as executeTasks does, comparing before every step.
void simulateComparing(TimeLine& timeLine, Tally& tally) {
  testing::internal::CaptureStdout();
  while (timeLine.currentTime < timeLine.timeSize) {
    timeLine.beginTick();
    for (int i = 0; i < static_cast<int>(timeLine.tasks.size()); ++i) {
      const Task& task = *timeLine.tasks[i];
      tally.note(0, task.isHigherRunning(), scanHigherRunning(timeLine, task), timeLine, i);
      tally.note(1, task.isLowerRunning(), scanLowerRunning(timeLine, task), timeLine, i);
      tally.note(2, task.lowerTaskWillRun(), scanLowerWillRun(timeLine, task), timeLine, i);
      timeLine.stepTask(i);
    }
    timeLine.endTick();
  }
  testing::internal::GetCapturedStdout();
}

struct TaskSet {
  const char* name;
  const char* text;
};

const TaskSet kTaskSets[] = {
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
  for (const TaskSet& set : kTaskSets) {
    SCOPED_TRACE(set.name);
    auto timeLine = loadTaskSet(set.name, set.text);
    Tally own;
    simulateComparing(*timeLine, own);
    EXPECT_EQ(own.disagreements, 0) << own.first;
    EXPECT_GE(timeLine->currentTime, timeLine->timeSize);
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

// The period point rule itself: the tick index modulo period x 10 is 0.
TEST(PeriodPoint, AgreesWithTheRemainderRuleForAnyClock) {
  ScratchDirectory scratch;
  auto timeLine = loadTaskSet("periods", "periodic 1 0.5 0 0 0\nperiodic 3 1 0 0 0\nperiodic 7 1 0 0 0\n");
  std::vector<float> clocks;
  for (float clock = 0.0f; clock < 2000.0f; clock = Clock::afterTick(clock)) clocks.push_back(clock);
  // Backwards and from the far past too: the value kept for one clock must
  // never answer for another.
  std::vector<float> order(clocks.rbegin(), clocks.rend());
  order.insert(order.end(), {-3.0f, -2.9999993f, 0.0f, 7.0f, -7.0f, 1e6f, 2.9999993f});
  order.insert(order.end(), clocks.begin(), clocks.end());
  int points = 0;
  int disagreements = 0;
  for (float clock : order) {
    timeLine->currentTime = clock;
    for (const auto& task : timeLine->tasks) {
      bool rule = Clock::tickIndex(clock) % (task->period * 10LL) == 0;
      points += rule;
      if (task->periodPoint() != rule && disagreements++ == 0) {
        ADD_FAILURE() << "period " << task->period << " at clock " << clock;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(points, 2000);
}

}  // namespace
