// The whole simulation of one task set: it reads its file, orders the tasks by
// period (their priority), judges them with the utilisation-bound and
// response-time tests, simulates the horizon tick by tick with a drifting
// single-precision clock, draws the Gantt chart as it goes and writes the
// chart (.bmp) and the report (.out). The viewer only moves and scales the
// finished chart.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Analysis.h"
#include "Bitmap.h"
#include "Budget.h"
#include "Clock.h"
#include "PositionSet.h"
#include "ReleaseCalendar.h"
#include "Schedule.h"
#include "Task.h"
#include "TaskSetFile.h"

class TimeLine {
 public:
  // Reads, orders, analyses and prepares the task set: everything but the
  // simulation. Throws std::runtime_error, with a message that names the file
  // and the problem, for a task set that cannot be read or simulated.
  // inputPath is the task-set file; the outputs are outputBase + ".bmp" and
  // outputBase + ".out". The one-argument form reads name.in and writes
  // name.bmp and name.out.
  struct Options {
    bool chart = true;    // false: no bitmap is made, no chart limit applies and nothing is drawn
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
  Task* addTask(int kind, int period, float computation, int color);
  Task* addTask(int kind, int period, float computation, Time work, int color);
  Budget* addBudget(Time capacity);
  void loadFile(const std::string* text = nullptr);  // the file inputPath, or this text named after it
  void orderTasks();
  // The utilisation bound n(2^(1/n) - 1) as stored, single precision.
  static float utilisationBound(std::size_t taskCount);
  // Both tests print their working into the report and keep their values
  // in analysis.
  bool computeSchadulingSufficient();
  bool computeSchadulingAccurate();
  void computeTimeSize();
  // Warns about each request given to a server that arrives before 0 or at or
  // after the horizon, at its place in the file. Needs the horizon; frees the
  // places kept for it, as nothing else needs them.
  void warnAboutRequestTimes();
  void checkChartSize() const;
  // Refuses a horizon that the drifting clock never reaches (see Clock::kDriftingReach).
  void checkClockReach() const;
  // Refuses a horizon whose schedule record cannot be held (see Schedule::sizeProblem).
  void checkRecordSize() const;

  // Why a chart of this horizon with these rows cannot be held, or an empty
  // text when it can: the chart, one Allegro bitmap, may not reach 2^31
  // bytes, and it and the viewer's bitmaps together may not pass memoryLimit
  // bytes, the limit that limitName names (see MemoryLimit).
  static std::string chartSizeProblem(int timeSize, std::size_t taskRows, std::size_t budgetRows,
                                      long long memoryLimit,
                                      const std::string& limitName = "half of this machine's memory");
  void makeTasks();
  // Runs the tick loop over the horizon; it draws nothing.
  void executeTasks();
  // Marks on each task's row the ticks it executed in, from the schedule
  // record, which must be kept (schedule.recording) when there is a chart.
  void drawExecutionMarks();
  // One tick: the jobs whose period starts are released, then the tasks
  // that have something to do take their step in priority order, every
  // budget takes its plot step, and the clock advances. Public so that a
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
    task.run();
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
  void endTick();               // budgets plot, the summary is kept, the clock advances
  // Runs, in one go, the ticks from now that can change nothing but the
  // clock and the running periodic task's work: up to the one that completes
  // its job, and before the first that begins a unit where the release
  // calendar may release a job; none when a server is present. Gives the
  // same ticks as runTick.
  void runQuietTicks(Time horizon);
  // After the last tick: every job left open whose deadline is the horizon's
  // end is marked missed there.
  void closeRecord();
  // Simulates the whole horizon, then draws the execution marks on the
  // chart. This and every phase of the constructor throw Stopped at their
  // next step once a stop signal has come.
  void run();

  // Creates the chart for the rows there are, draws its background, then
  // every row's marks into its band; the simulation adds the execution marks
  // and budget plots there. Drawn this way, a row's pixels lie over the grid
  // and the grid shows wherever the row has none.
  void makeChart();
  void makeTimeLine();  // the chart's background: grid, axis and numbers
  void drawGridLines(int bottom);  // the grid in lines 0 to bottom

  // The background's colour at column x of the rows: the grid line there, or
  // the transparent colour between grid lines.
  int gridColor(int x) const;
  // Paints the grid back over every transparent-coloured pixel of the
  // rectangle of a row, clipped to the row: what was transparent on a row
  // shows the grid.
  void showGridThrough(BITMAP* row, int left, int top, int right, int bottom) const;
  // A text on a row on a transparent box: the grid shows through the box.
  void textOnRow(BITMAP* row, const std::string& text, int x, int y, int color) const;

  // Write outputBase.bmp and outputBase.out through OutputFile, so that an existing file
  // is replaced whole or not at all. Each prints "Writting" for a file really
  // written and returns false, after a message on standard error that says
  // why, for one that was not; a stop signal before the rename throws Stopped.
  bool saveTimeLine();
  bool saveResponseTime();
  // Writes name.json, the schedule as data (see JsonReport.h), the same way.
  bool saveScheduleJson();
  bool savePng();   // outputBase.png: the pixels of the chart, compressed
  bool saveHtml();  // outputBase.html: the interactive chart of the schedule record
  // One warning on standard error for every task that missed a deadline.
  void reportMisses() const;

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

  BitmapPtr bitmap;        // the chart, rows in bands over the grid; made with the tasks
  int transparentColor = 0;  // makecol(255, 0, 255) in the chart's format; white when saved
  float zoom = 1.0f;       // scale at which the viewer shows the chart
  int posX = 50;           // the chart's top-left corner in the window, pixels
  int posY = 50;
  Time currentTime = 0.0;  // the simulation clock
  std::vector<std::unique_ptr<Task>> tasks;  // by ascending period once ordered
  std::vector<std::unique_ptr<Budget>> budgets;  // one per server, in file order
  std::string inputPath;   // the task-set file read, as given (NAME.in or a path to it)
  std::string outputBase;  // the output files' path without extension (directory + base name)
  bool chart = true;       // a chart is drawn (Options::chart)
  bool silent = false;     // nothing is printed (Options::silent)
  std::string report;      // the text of both schedulability tests
  Analysis analysis;       // the values of both tests, as last computed
  Schedule schedule;       // what the tick loop did: jobs, runs, budget steps
  int timeSize = 0;        // the horizon, whole time units, at least 100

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

  void addRequest(const TaskSetFile& file, const TaskSetFile::Record& record, Task* lastTask, int color,
                  FileColor rgb);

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
