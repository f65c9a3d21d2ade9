// One schedulable entity of the simulated system as the simulator runs it: a
// periodic task (kind 0) or an aperiodic server (kinds 1 to 3), made from
// its TaskDefinition, with its state from tick to tick. Each tick the Simulator
// calls run, which applies the rule of the task's kind; the Simulator is
// handed to each step, which reads the clock and the other tasks through it
// and writes the schedule record, and is never kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/Request.h"
#include "model/TaskSet.h"
#include "model/Clock.h"
#include "model/FileColor.h"
#include "model/TaskKind.h"
#include "sim/Schedule.h"
#include "sim/ServerState.h"

class Budget;
class Simulator;

// Aligned to a cache line, with the fields that every tick reads (kind to
// executed) in its first 56 bytes, so that a task's step touches one line.
class alignas(64) Task {
 public:
  enum Kind {
    kPeriodic = TaskKind::kPeriodic,
    kSimpleSporadic = TaskKind::kSimpleSporadic,
    kDeferrable = TaskKind::kDeferrable,
    kPolling = TaskKind::kPolling
  };
  // Server kinds also create their ServerState record; the Simulator
  // gives them their Budget. index: the task's place in the TaskSet, which
  // its record keeps. A task with an offset has no work before it.
  Task(const TaskDefinition& definition, int index);
  virtual ~Task();

  // One tick: the rule of this task's kind. Inline, as the tick loop calls
  // it for every task in every tick.
  void run(Simulator& line) {
    switch (kind) {
      case kPeriodic: runPeriodic(line); break;
      case kSimpleSporadic: runSimpleSporadicServer(line); break;
      case kDeferrable: runDeferrableServer(line); break;
      case kPolling: runPollingServer(line); break;
      default: break;
    }
  }
  void runPeriodic(Simulator& line);
  void releaseJob(Schedule& record);  // a periodic task's period starts: its work starts over

  // Queries over the priority-ordered task list, valid while this task takes
  // its step: tasks ahead of it show this tick's flags, those behind it the
  // previous tick's.
  bool isHigherRunning(const Simulator& line) const;   // a task ahead of this one is running
  bool isLowerRunning(const Simulator& line) const;    // a task behind this one is running
  bool lowerTaskWillRun(const Simulator& line) const;  // a task behind this one still has work
  Time getNextBusyTime(const Simulator& line) const;   // the next release of any other task, at most the horizon

  void runSimpleSporadicServer(Simulator& line);
  void runDeferrableServer(Simulator& line);
  void runPollingServer(Simulator& line);

  bool hasRequestToServe() const { return nextRequest < requests.size(); }
  void showResponseTimes(const Simulator& line) const;  // one line per request, on the transcript

  int kind;               // a Kind
  int period;             // whole time units, at least 1
  float computation;      // periodic: execution per period; server: capacity; as read, for the tests and titles
  int priority = 0;       // 1-based position in the Simulator's tasks, in this tick's order; 1 is highest
  Time work;              // computation as the Clock counts it
  int index = 0;          // the task's place in the TaskSet and in the schedule record
  bool running = false;   // holds the processor in the current tick
  Budget* budget = nullptr;  // servers only; owned by the Simulator
  Time executed = 0.0;    // periodic: done in this job; server: service given to the current request
  FileColor rgb;          // the colour of the row's marks, as written in the file
  int deadline = 0;       // relative deadline, whole time units
  // Under edf: the absolute deadline of the current job (periodic) or
  // period (server), units; kept by the simulator, which alone reads it.
  long long deadlineUnit = 0;
  std::string name;       // kind prefix: "T", "SS", "DS", "PS" or "UNKNOW"
  std::vector<Request> requests;           // as written under the task, by arrival
  std::vector<Schedule::Service> served;  // what became of each request so far
  std::size_t nextRequest = 0;            // index of the request to serve next
  std::unique_ptr<ServerState> server;  // servers only

 private:
  bool acceptRequest(const Simulator& line);
  void decideService();
  void serveRequest(Simulator& line);
  bool recordFinish();
  void retireRequest();
  void beginPeriodicServerStep(const Simulator& line);
  void refillAtPeriod();
  bool serveCurrentRequest(Simulator& line);  // true when a request completed in this tick
  bool requestWaiting() const;  // the next request has arrived by this step's clock
  void trackHigherBusy(const Simulator& line);
  void updateSystemBusy(const Simulator& line);
  void replenishSporadic();
  bool replenishmentDue(long long previousTickIndex) const;
  void setEffectiveReplenishTime();
};
