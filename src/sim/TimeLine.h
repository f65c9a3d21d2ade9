// The whole simulation of one task set: it reads its file, orders the tasks by
// period (their priority), judges them with the utilisation-bound and
// response-time tests, finds the horizon and simulates it tick by tick on the
// Clock, keeping what happened in the schedule record. It prints its
// transcript on standard output as it goes. It draws and writes nothing: the
// chart, the report files and the viewer read the tasks, the analysis and the
// record once it has run.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "sim/Budget.h"
#include "model/Clock.h"
#include "base/PositionSet.h"
#include "sim/ReleaseCalendar.h"
#include "sim/Schedule.h"
#include "sim/Task.h"
#include "input/TaskSetFile.h"

class TimeLine {
 public:
  // Reads, orders, analyses and prepares the task set: everything but the
  // simulation. Throws std::runtime_error, with a message that names the file
  // and the problem, for a task set that cannot be read or simulated.
  // inputPath is the task-set file; outputBase names the outputs that are
  // written from it (outputBase + ".out", ...). The one-argument form reads
  // name.in for the outputs named name.
  struct Options {
    // Run once the horizon is known, before the tests: throws when the
    // caller's chart of this time line cannot be held. None without a chart.
    std::function<void(const TimeLine&)> checkChart;
    bool silent = false;  // true: nothing is printed on standard output
    const std::string* text = nullptr;  // the task set's text, read instead of inputPath; not owned
  };
  TimeLine(const std::string& inputPath, const std::string& outputBase, const Options& options);
  TimeLine(const std::string& inputPath, const std::string& outputBase) : TimeLine(inputPath, outputBase, Options{}) {}
  explicit TimeLine(const std::string& name);

  // Prints on standard output, unless the time line is silent.
  void print(const char* pattern, ...) const __attribute__((format(printf, 2, 3)));
  ~TimeLine();

  // work is the computation as the Clock counts it; by default the value read.
  Task* addTask(int kind, int period, float computation, FileColor rgb = {});
  Task* addTask(int kind, int period, float computation, Time work, FileColor rgb);
  Budget* addBudget(Time capacity);
  void loadFile(const std::string* text = nullptr);  // the file inputPath, or this text named after it
  void orderTasks();
  // Runs both tests, keeps their values in analysis and prints their
  // working and verdicts, the working also into the report.
  void analyseTasks();
  // The response-time test again with each deferrable server's release
  // jitter, into analysis; a warning for each task it rejects that the
  // plain test accepts. Nothing without a deferrable server.
  void warnAboutServerJitter(const PeriodsAndComputations& pairs);
  void computeTimeSize();
  // Warns about each request given to a server that arrives before 0 or at or
  // after the horizon, at its place in the file. Needs the horizon; frees the
  // places kept for it, as nothing else needs them.
  void warnAboutRequestTimes();
  // Refuses a horizon that the drifting clock never reaches (see Clock::kDriftingReach).
  void checkClockReach() const;
  // Refuses a horizon whose schedule record cannot be held (see Schedule::sizeProblem).
  void checkRecordSize() const;

  void makeTasks();
  // One tick: the jobs whose period starts are released, then the tasks
  // that have something to do take their step in priority order, every
  // budget's level is recorded, and the clock advances. Public so that a
  // test can stop between ticks.
  void runTick() {
    beginTick();
    stepBusyTasks();
    endTick();
  }

  // The steps of a tick; a test may take them itself, stepping every task,
  // to look at the tasks between their steps: that gives the same ticks.
  void beginTick();  // the summary of the tick starts empty; the due jobs are released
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
  void endTick();               // budget levels recorded, the summary kept, the clock advances
  // Runs, in one go, the ticks from now that can change nothing but the
  // clock and the running periodic task's work: up to the one that completes
  // its job, and before the first that begins a unit where the release
  // calendar may release a job; none when a server is present. Gives the
  // same ticks as runTick.
  void runQuietTicks(Time horizon);
  // After the last tick: every job left open whose deadline is the horizon's
  // end is marked missed there.
  void closeRecord();
  // Runs the tick loop over the horizon and closes the record. This and
  // every phase of the constructor throw Stopped at their next step once a
  // stop signal has come.
  void run();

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

  Time currentTime = 0.0;  // the simulation clock
  std::vector<std::unique_ptr<Task>> tasks;  // by ascending period once ordered
  std::vector<std::unique_ptr<Budget>> budgets;  // one per server, in file order
  std::string inputPath;   // the task-set file read, as given (NAME.in or a path to it)
  std::string outputBase;  // the output files' path without extension (directory + base name)
  bool silent = false;     // nothing is printed (Options::silent)
  std::string report;      // the text of both schedulability tests
  Analysis analysis;       // the values of both tests, as last computed
  Schedule schedule;       // what the tick loop did: jobs, runs, budget steps
  int horizonUnits = 0;        // the horizon, whole time units, at least 100

  // What the priority queries of the tasks need, kept by the tick loop so
  // that no query scans the list: the position of the first task that runs
  // in this tick (INT_MAX while none), and the last positions of a task that
  // was running, and of one that still had work, at the end of the last tick
  // (-1 for none).
  int firstRunning = INT_MAX;
  int lastRunningBefore = -1;
  int lastPendingBefore = -1;

 private:
  // Where a request given to a server was written, kept for the warnings that
  // need the horizon.
  struct RequestSource {
    TaskSetFile::Position at;  // its arrival time's place in the file
    std::string arrivalText;   // its arrival time as written
    float arrival;             // its arrival time, time units
  };

  void addRequest(const TaskSetFile& file, const TaskSetFile::Record& record, Task* lastTask, FileColor rgb);
  // Warns, at its red component, about a record whose colour the 16-bit chart
  // would store as its transparent colour.
  void warnIfTransparent(const TaskSetFile& file, const TaskSetFile::Record& record) const;

  PeriodsAndComputations periodsAndComputations() const;  // in priority order
  void addToReport(const std::string& text);

  std::vector<RequestSource> serverRequests;  // in file order; filled by loadFile

  // The same two positions for the tick in progress, up to the last task that
  // has taken its step.
  int lastRunningNow = -1;
  int lastPendingNow = -1;
  PositionSet pendingPeriodic;  // the periodic tasks with work left
  std::vector<int> serverPositions;  // the servers' positions, ascending
  ReleaseCalendar releases;     // the periodic tasks' next releases
  Time unitClock = NAN;  // the clock for which unitNow holds
  long long unitNow = kNoUnit;
};
