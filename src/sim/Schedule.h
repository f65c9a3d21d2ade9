// What happened in a simulation, recorded by the tick loop as it runs: the
// jobs of every periodic task with their outcome, every task's execution runs
// (for a server, with the request it served) and every server's budget plot
// steps. The JSON report, the miss report and later charts are drawn from
// this record alone. Ticks count the passes of the tick loop from 0; the
// clock of each tick is kept beside it.
//
// Appending costs no allocation while the capacity reserved up front from the
// horizon and the periods lasts; beyond it the vectors grow geometrically.
// A record that would be larger than kReserveBytes reserves nothing and
// grows as it fills, so that a long horizon holds only what it records.
#pragma once

#include <string>
#include <vector>

#include "model/Clock.h"

class TimeLine;

class Schedule {
 public:
  enum class Outcome { kOpen, kMet, kMissed };

  // One job of a periodic task: released by a tick that begins its period.
  struct Job {
    long long releaseTick;     // the tick that released it
    Time release;             // the clock during that tick
    long long startTick;       // the tick that last started it: its release, or the repeat of that tick index
    long long finishTick = -1;  // the tick in which it completed; -1 while unfinished
    Time finish = 0.0;       // the clock after that tick; meaningful once finished
    long long deadlineTick = -1;  // missed: the tick of the release that found it unfinished, else -1
    Time deadline = 0.0;     // the clock during that tick; meaningful once missed
    Outcome outcome = Outcome::kOpen;
  };

  // A maximal stretch of consecutive ticks in which a task executed (for a
  // server: served the same request).
  struct Run {
    long long startTick;  // the first tick of the run
    long long endTick;    // the tick after the last one
    Time start;           // the clock during the first tick
    Time end;             // the clock after the last tick
    int request;          // index into the server's requests by arrival; -1 for a periodic task
  };

  // The level of a budget at the end of a tick, recorded at tick 0 and
  // whenever it differs from the last step recorded.
  struct BudgetStep {
    long long tick;
    Time level;         // as the Clock counts time
    bool jump = false;  // reached by a full replenishment or a discard, not by single steps
  };

  // What one task did, at the task's position in priority order.
  struct TaskRecord {
    std::vector<Job> jobs;  // periodic tasks only, by release
    std::vector<Run> runs;  // by start
    // What the tick loop asks of the last job and the last run, kept beside
    // the vectors: with many tasks, a task's last entries are seldom still
    // in the processor's cache when its next job comes.
    long long lastStartTick = -2;  // jobs.back().startTick; -2 while there is no job
    bool lastJobOpen = false;      // jobs.back().outcome is kOpen
    long long lastRunEnd = -1;     // runs.back().endTick; -1 while there is no run
    int lastRunRequest = -1;       // runs.back().request
  };

  // Sizes the record for the time line's tasks and budgets and reserves room
  // for what a simulation of its horizon usually records.
  void prepare(const TimeLine& timeLine);

  // The bytes that the jobs of a horizon take at the least: one record for
  // every period that begins within it, whatever else happens.
  static long long leastBytes(const TimeLine& timeLine);

  // Why a record of leastBytes cannot be held within memoryLimit bytes, the
  // limit that limitName names (see MemoryLimit), or an empty text when it can.
  static std::string sizeProblem(int horizon, long long leastBytes, long long memoryLimit,
                                 const std::string& limitName);

  static constexpr long long kReserveBytes = 64LL << 20;

  // The tick loop's hooks, in the order a tick calls them. Inline where
  // they run in every tick; what is rare (a new job, a new run) is not.
  // clock: the clock during the tick; after: the clock the tick leaves.
  void beginTick(Time clock, Time after) {
    tickClock = clock;
    clockAfter = after;
  }
  void release(int task, Time work);  // the task's period begins in this tick
  // The periodic task executed; jobDone: its work is now complete.
  void ranPeriodic(int task, bool jobDone) {
    TaskRecord* record = recordOf(task);
    if (!record) return;
    extendOrStartRun(*record, -1);
    if (jobDone) meet(*record, tick, clockAfter);
  }
  // The server executed, serving this request.
  void served(int task, int request) {
    if (TaskRecord* record = recordOf(task)) extendOrStartRun(*record, request);
  }
  // The budget's level at the end of this tick; jump: it got there by a
  // full replenishment or a discard.
  void budgetLevel(int budget, Time level, bool jump) {
    if (!recording || budget < 0 || static_cast<std::size_t>(budget) >= budgetSteps.size()) return;
    std::vector<BudgetStep>& steps = budgetSteps[budget];
    if (steps.empty() || steps.back().level != level) steps.push_back(BudgetStep{tick, level, jump});
  }
  void endTick() { ++tick; }
  // Quiet ticks in a row (TimeLine::runQuietTicks): the task that ran in the
  // last tick runs in all of them, its run now ending at the clock end, and
  // with jobDone its job completes in the last of them; then the ticks pass.
  void extendRun(int task, long long ticks, Time end, bool jobDone) {
    TaskRecord* record = recordOf(task);
    if (!record || record->runs.empty()) return;
    record->runs.back().endTick += ticks;
    record->runs.back().end = end;
    record->lastRunEnd += ticks;
    if (jobDone) meet(*record, tick + ticks - 1, end);
  }
  void skipTicks(long long ticks) { tick += ticks; }
  // The task's job, if open, missed its deadline in this tick, the clock
  // then being clock: found by the next job's release, or after the last
  // tick when the deadline is the horizon's end.
  void missOpenJob(int task, Time clock);

  // Whether the hooks record anything (default true); off only to measure
  // what keeping the record costs the tick loop.
  bool recording = true;

  std::vector<TaskRecord> tasks;                     // in priority order
  std::vector<std::vector<BudgetStep>> budgetSteps;  // in the order of the budgets
  long long tick = 0;       // passes of the tick loop so far; after the run, how many ran
  Time tickClock = 0.0;     // the clock during the tick in progress
  Time clockAfter = 0.0;    // the clock after it

 private:
  // The record of the task at this position, or null while not recording or
  // for a task outside the record (one built beside the time line's list).
  TaskRecord* recordOf(int task) {
    if (!recording || task < 0 || static_cast<std::size_t>(task) >= tasks.size()) return nullptr;
    return &tasks[task];
  }
  // The run of the last tick goes on into this one, or a new run starts.
  void extendOrStartRun(TaskRecord& record, int request) {
    if (record.lastRunEnd == tick && record.lastRunRequest == request) {
      Run& last = record.runs.back();
      last.endTick = tick + 1;
      last.end = clockAfter;
      record.lastRunEnd = tick + 1;
      return;
    }
    startRun(record, request);
  }
  void startRun(TaskRecord& record, int request);
  // The open job, if any, completes in the tick finishTick, leaving the clock at finish.
  void meet(TaskRecord& record, long long finishTick, Time finish);
  // The open job, if any, missed its deadline in this tick, the clock then being clock.
  void miss(TaskRecord& record, Time clock);
};
