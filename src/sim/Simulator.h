// Runs a task set tick by tick on the Clock over its horizon and keeps what
// happened in the schedule record. It makes the tasks' per-tick states and
// the servers' budgets from the TaskSet, steps them in priority order (under
// edf, re-ordered by absolute deadline at each time unit), marks a job
// missed at its deadline, and
// writes its notes (requests taken, response times) on the transcript. It
// draws and writes nothing: the chart, the report files and the viewer read
// the task set, the analysis and the record once it has run.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "base/PositionSet.h"
#include "base/Transcript.h"
#include "model/Clock.h"
#include "model/TaskSet.h"
#include "sim/Budget.h"
#include "sim/ReleaseCalendar.h"
#include "sim/ResourceArbiter.h"
#include "sim/Schedule.h"
#include "sim/Task.h"

class Simulator {
 public:
  // Refuses, with a std::runtime_error naming the file, a horizon that the
  // drifting clock never reaches (see Clock::kDriftingReach).
  static void checkClockReach(const TaskSet& set);
  // Refuses a horizon whose schedule record cannot be held (see Schedule::sizeProblem).
  static void checkRecordSize(const TaskSet& set);

  // Makes the tasks' states and budgets and prepares the record; the clock
  // stands at 0. Throws Stopped on a stop signal. transcript is kept: it
  // must outlive the simulator.
  Simulator(const TaskSet& set, const Transcript& transcript);

  // Runs the tick loop over the horizon, closes the record and prints the
  // requests' response times. Throws Stopped at its next tick once a stop
  // signal has come.
  void run();

  // One tick: the jobs whose period starts are released, then the tasks
  // that have something to do take their step in priority order, every
  // budget's level is recorded, and the clock advances.
  void runTick() {
    beginTick();
    stepBusyTasks();
    endTick();
  }
  // One tick under edf: as runTick, but at each time unit the tasks are
  // ordered by absolute deadline first (equal deadlines in the task set's
  // order), and every task takes its step.
  void runDeadlineTick();
  // One tick of a set with critical sections, under either policy: after
  // the releases the arbiter chooses the periodic job that runs, taking its
  // locks; the servers ahead of the priority it runs at step before it (and
  // may take the tick), the others after it.
  void runResourceTick();

  // The steps of a tick; a test may take them itself, stepping every task,
  // to look at the tasks between their steps: that gives the same ticks.
  void beginTick();  // the summary of the tick starts empty; the due jobs are released, those past their deadline missed
  // The task at this position takes its step. Inline: it runs for the busy
  // tasks in every tick.
  void stepTask(int position) {
    Task& task = *tasks[position];
    task.run(*this);
    if (task.running) {
      firstRunning = std::min(firstRunning, position);
      lastRunningNow = position;
    }
    bool pending = task.work > task.executed;
    if (pending) lastPendingNow = position;
    if (task.kind == Task::kPeriodic) pendingPeriodic.set(position, pending);
  }
  // Steps only the tasks whose step can change anything: every server, the
  // highest-priority periodic task with work left (the only one that may
  // run) and the one that ran in the last tick (which must stop). The step
  // of any other periodic task changes nothing: it neither runs nor stops.
  void stepBusyTasks();
  void endTick();  // budget levels recorded, the summary kept, the clock advances
  // Runs, in one go, the ticks from now that can change nothing but the
  // clock and the running periodic task's work: up to the one that completes
  // its job, and before the first that begins a unit where the release
  // calendar may release a job; none when a server is present. Gives the
  // same ticks as runTick.
  void runQuietTicks(Time horizon);
  // After the last tick: every job left open whose deadline is the horizon's
  // end is marked missed there, and each request's fate is recorded.
  void closeRecord();

  // The whole time unit at which the clock's tick begins (its tick index is a
  // multiple of 10), or kNoUnit when it begins none. Every periodic task asks
  // this in every tick, so it is worked out once per value of the clock.
  static constexpr long long kNoUnit = LLONG_MIN;
  long long unitStartingNow() {
    if (currentTime != unitClock) {
      unitClock = currentTime;
      long long index = Clock::tickIndex(currentTime);
      unitNow = index % 10 == 0 ? index / 10 : kNoUnit;
    }
    return unitNow;
  }

  const Transcript& transcript;  // where the notes go; not owned
  Time currentTime = 0.0;        // the simulation clock
  int horizonUnits = 0;          // the horizon, whole time units
  bool earliestDeadlineFirst = false;  // edf: the order changes with the deadlines
  std::vector<std::unique_ptr<Task>> tasks;      // in priority order (under edf, this tick's)
  std::vector<Task*> byIndex;    // the same tasks in the TaskSet's order, as the record keeps them
  std::vector<std::unique_ptr<Budget>> budgets;  // one per server, in file order
  Schedule schedule;             // what the tick loop did: jobs, runs, budget steps
  // Only for a set with critical sections, which then runs runResourceTick;
  // null otherwise, so that a set without keeps the tick loop it had.
  std::unique_ptr<ResourceArbiter> arbiter;

  // What the priority queries of the tasks need, kept by the tick loop so
  // that no query scans the list: the position of the first task that runs
  // in this tick (INT_MAX while none), and the last positions of a task that
  // was running, and of one that still had work, at the end of the last tick
  // (-1 for none).
  int firstRunning = INT_MAX;
  int lastRunningBefore = -1;
  int lastPendingBefore = -1;

 private:
  void makeTasks(const TaskSet& set);
  // Orders tasks by absolute deadline, a server's being the end of its
  // current period, and sets what the priority queries read to match.
  void orderByDeadline();
  // The arbiter's choice executes one tick.
  void runChosenJob(const ResourceArbiter::Choice& choice);

  // The same two positions for the tick in progress, up to the last task that
  // has taken its step.
  int lastRunningNow = -1;
  int lastPendingNow = -1;
  PositionSet pendingPeriodic;       // the periodic tasks with work left
  std::vector<int> serverPositions;  // the servers' positions, ascending
  ReleaseCalendar releases;          // the periodic tasks' next releases, by index
  ReleaseCalendar deadlines;         // the next deadlines of the periodic tasks whose deadline is below the period
  Time unitClock = NAN;              // the clock for which unitNow holds
  long long unitNow = kNoUnit;
};
