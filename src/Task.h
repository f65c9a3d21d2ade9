// One schedulable entity of the simulated system and one row of the chart:
// a periodic task (kind 0) or an aperiodic server (kinds 1 to 3). Each tick
// the TimeLine calls run, which applies the rule of the task's kind; once the
// simulation is over, drawExecutionMarks marks on the row, its band of the
// chart, every tick in which the task executed, from the schedule record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Aperiodic.h"
#include "Clock.h"
#include "Bitmap.h"
#include "FileColor.h"
#include "Schedule.h"
#include "SporadicServer.h"

class Budget;
class TimeLine;

// Aligned to a cache line, with running beside the other fields that every
// tick reads, so that a task's step touches one line.
class alignas(64) Task {
 public:
  enum Kind { kPeriodic = 0, kSimpleSporadic = 1, kDeferrable = 2, kPolling = 3 };
  static constexpr int kRowHeight = 50;

  // Server kinds also create their SporadicServer record and, through the
  // TimeLine, their Budget, which takes the task's colour.
  // work is the computation time as the Clock counts it (Clock::fromNumber).
  Task(TimeLine* timeLine, int kind, int period, float computation, Time work, int color);
  virtual ~Task();

  // One tick: the rule of this task's kind. Inline, as the tick loop calls
  // it for every task in every tick.
  void run() {
    switch (kind) {
      case kPeriodic: runPeriodic(); break;
      case kSimpleSporadic: runSampleSporadicServer(); break;
      case kDeferrable: runDeferrableServer(); break;
      case kPolling: runPoolingServer(); break;
      default: break;
    }
  }
  void runPeriodic();
  void releaseJob();         // a periodic task's period starts: its work starts over

  // Queries over the priority-ordered task list, valid while this task takes
  // its step: tasks ahead of it show this tick's flags, those behind it the
  // previous tick's.
  bool isHigherRunning() const;  // a task ahead of this one is running
  bool isLowerRunning() const;   // a task behind this one is running
  bool lowerTaskWillRun() const;  // a task behind this one still has work
  Time getNextBusyTime() const;  // the next release of any other task, at most the horizon

  void runSampleSporadicServer();
  void runDeferrableServer();
  void runPoolingServer();

  void make(BITMAP* chart, int top);  // takes its band of the chart, from row top, and draws its marks there; the requests must be ordered already
  std::string title() const;          // the row's title, written at its top left: "T(5, 1.0)"
  // Marks the ticks of these runs, the task's runs in the schedule record.
  void drawExecutionMarks(const std::vector<Schedule::Run>& runs);
  void drawExecutionMarks(const Schedule::Runs& runs);

  Aperiodic* addAperiodic(Time arrival, Time execution, int color);
  Aperiodic* getAperiodic() const;  // the request to serve next, or null
  void nextAperiodic();
  void orderAperiodic();  // by arrival, once, before make
  void showAperiodicResponseTime() const;

  BitmapPtr bitmap;       // the row: its 50-pixel band of the chart, sharing its pixels; null until make
  int kind;               // a Kind
  int period;             // whole time units, at least 1
  float computation;      // periodic: execution per period; server: capacity; as read, for the tests and titles
  Time work;              // computation as the Clock counts it
  int priority = 0;       // 1-based position in the TimeLine's tasks; 1 is highest
  int color;              // Allegro colour of the row's marks
  FileColor rgb;          // the colour as written in the file
  bool running = false;   // holds the processor in the current tick
  Budget* budget = nullptr;  // servers only; owned by the TimeLine
  Time executed = 0.0;    // periodic: done in this job; server: service given to the current request
  TimeLine* timeLine;     // not owned
  std::string name;       // kind prefix: "T", "SS", "DS", "PS" or "UNKNOW"
  std::vector<std::unique_ptr<Aperiodic>> aperiodics;  // owned; by arrival once ordered
  std::size_t nextAperiodicIndex = 0;  // index of the request to serve next
  std::unique_ptr<SporadicServer> server;  // servers only

 private:
  void drawRunMarks(const Schedule::Run& run);
  void drawExecutionSpan(int left, int right, int markColor);  // columns left to right
  void drawTimeMarks();
  void drawRequests();
  bool acceptRequest(Aperiodic& request);
  void decideService(const Aperiodic& request);
  void serveRequest(Aperiodic& request);
  bool recordFinish(Aperiodic& request);
  void retireRequest();
  void beginPeriodicServerStep();
  void refillAtPeriod();
  void serveCurrentRequest();
  void trackHigherBusy();
  void updateSystemBusy();
  void replenishSporadic();
  bool replenishmentDue(long long previousTickIndex) const;
  void setEffectiveReplenishTime();
};
