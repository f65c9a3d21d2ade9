// One schedulable entity of the simulated system: a periodic task (kind 0)
// or an aperiodic server (kinds 1 to 3). Each tick the TimeLine calls run,
// which applies the rule of the task's kind; the TimeLine is handed to each
// step, which reads the clock and the other tasks through it and writes the
// schedule record, and is never kept. Its row of the chart is drawn
// by the chart, from the task and the schedule record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/Request.h"
#include "model/Clock.h"
#include "model/FileColor.h"
#include "model/TaskKind.h"
#include "sim/Schedule.h"
#include "sim/ServerState.h"

class Budget;
class TimeLine;

// Aligned to a cache line, with running beside the other fields that every
// tick reads, so that a task's step touches one line.
class alignas(64) Task {
 public:
  enum Kind {
    kPeriodic = TaskKind::kPeriodic,
    kSimpleSporadic = TaskKind::kSimpleSporadic,
    kDeferrable = TaskKind::kDeferrable,
    kPolling = TaskKind::kPolling
  };
  // Server kinds also create their ServerState record; the TimeLine
  // gives them their Budget.
  // work is the computation time as the Clock counts it (Clock::fromNumber).
  Task(int kind, int period, float computation, Time work, FileColor rgb);
  virtual ~Task();

  // One tick: the rule of this task's kind. Inline, as the tick loop calls
  // it for every task in every tick.
  void run(TimeLine& line) {
    switch (kind) {
      case kPeriodic: runPeriodic(line); break;
      case kSimpleSporadic: runSimpleSporadicServer(line); break;
      case kDeferrable: runDeferrableServer(line); break;
      case kPolling: runPollingServer(line); break;
      default: break;
    }
  }
  void runPeriodic(TimeLine& line);
  void releaseJob(Schedule& record);  // a periodic task's period starts: its work starts over

  // Queries over the priority-ordered task list, valid while this task takes
  // its step: tasks ahead of it show this tick's flags, those behind it the
  // previous tick's.
  bool isHigherRunning(const TimeLine& line) const;   // a task ahead of this one is running
  bool isLowerRunning(const TimeLine& line) const;    // a task behind this one is running
  bool lowerTaskWillRun(const TimeLine& line) const;  // a task behind this one still has work
  Time getNextBusyTime(const TimeLine& line) const;   // the next release of any other task, at most the horizon

  void runSimpleSporadicServer(TimeLine& line);
  void runDeferrableServer(TimeLine& line);
  void runPollingServer(TimeLine& line);

  std::string title() const;  // the title of the task's chart row: "T(5, 1.0)"

  Request* addAperiodic(Time arrival, Time execution, FileColor rgb);
  Request* getAperiodic() const;  // the request to serve next, or null
  void nextAperiodic();
  void orderAperiodic();  // by arrival, once, before the simulation and the chart
  void showAperiodicResponseTime(const TimeLine& line) const;

  int kind;               // a Kind
  int period;             // whole time units, at least 1
  float computation;      // periodic: execution per period; server: capacity; as read, for the tests and titles
  Time work;              // computation as the Clock counts it
  int priority = 0;       // 1-based position in the TimeLine's tasks; 1 is highest
  FileColor rgb;          // the colour of the row's marks, as written in the file
  bool running = false;   // holds the processor in the current tick
  Budget* budget = nullptr;  // servers only; owned by the TimeLine
  Time executed = 0.0;    // periodic: done in this job; server: service given to the current request
  std::string name;       // kind prefix: "T", "SS", "DS", "PS" or "UNKNOW"
  std::vector<std::unique_ptr<Request>> aperiodics;  // owned; by arrival once ordered
  std::size_t nextAperiodicIndex = 0;  // index of the request to serve next
  std::unique_ptr<ServerState> server;  // servers only

 private:
  bool acceptRequest(const TimeLine& line, Request& request);
  void decideService(const Request& request);
  void serveRequest(TimeLine& line, Request& request);
  bool recordFinish(Request& request);
  void retireRequest();
  void beginPeriodicServerStep(const TimeLine& line);
  void refillAtPeriod();
  void serveCurrentRequest(TimeLine& line);
  void trackHigherBusy(const TimeLine& line);
  void updateSystemBusy(const TimeLine& line);
  void replenishSporadic();
  bool replenishmentDue(long long previousTickIndex) const;
  void setEffectiveReplenishTime();
};
