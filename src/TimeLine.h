// The whole simulation of one task set: it reads name.in, orders the tasks by
// period (their priority), judges them with the utilisation-bound and
// response-time tests, simulates the horizon tick by tick with a drifting
// single-precision clock, draws the Gantt chart as it goes and writes
// name.bmp and name.out. The viewer only moves and scales the finished chart.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Budget.h"
#include "Task.h"

class TimeLine {
 public:
  // Longest base name that the program holds.
  static constexpr std::size_t kMaxName = 29;

  // Reads, orders, analyses and prepares the task set: everything but the
  // simulation. Throws std::runtime_error, with a message that names the file
  // and the problem, for a task set that cannot be read or simulated.
  explicit TimeLine(const std::string& name);
  ~TimeLine();

  Task* addTask(int kind, int period, float computation, int color);
  Budget* addBudget(float capacity);
  void loadFile();
  void orderTasks();
  // The utilisation bound n(2^(1/n) - 1) as stored, single precision.
  static float utilisationBound(std::size_t taskCount);
  bool computeSchadulingSufficient();
  bool computeSchadulingAccurate();
  void computeTimeSize();
  void checkChartSize() const;

  // Why a chart of this horizon with these rows cannot be held, or an empty
  // text when it can: the chart, one Allegro bitmap, may not reach 2^31
  // bytes, and it and the viewer's bitmaps together may not pass memoryLimit
  // bytes.
  static std::string chartSizeProblem(int timeSize, std::size_t taskRows, std::size_t budgetRows,
                                      long long memoryLimit);
  void makeTasks();
  void executeTasks();
  // One tick: every task's step in priority order, every budget's plot step,
  // then the clock advances. Public so that a test can stop between ticks.
  void runTick() {
    beginTick();
    for (int position = 0; position < static_cast<int>(tasks.size()); ++position) stepTask(position);
    endTick();
  }

  // The three steps of a tick; a test may take them itself to look at the
  // tasks between their steps.
  void beginTick();
  // The task at this position takes its step. Inline: it runs for every
  // task in every tick.
  void stepTask(int position) {
    Task& task = *tasks[position];
    task.run();
    if (task.running) {
      firstRunning = std::min(firstRunning, position);
      lastRunningNow = position;
    }
    if (task.computation > task.executed) lastPendingNow = position;
  }
  void endTick();               // budgets plot, the summary is kept, the clock advances
  void run();  // simulates the whole horizon

  // Creates the chart for the rows there are, draws its background, then
  // every row's marks into its band; the tick loop adds the execution marks
  // and budget plots there. Drawn this way, a row's pixels lie over the grid
  // and the grid shows wherever the row has none.
  void makeChart();
  void makeTimeLine();  // the chart's background: grid, axis and numbers

  // The background's colour at column x of the rows: the grid line there, or
  // the transparent colour between grid lines.
  int gridColor(int x) const;
  // Paints the grid back over every transparent-coloured pixel of the
  // rectangle of a row, clipped to the row: what was transparent on a row
  // shows the grid.
  void showGridThrough(BITMAP* row, int left, int top, int right, int bottom) const;
  // A text on a row on a transparent box: the grid shows through the box.
  void textOnRow(BITMAP* row, const std::string& text, int x, int y, int color) const;

  // Write name.bmp and name.out through a temporary file each, so that an
  // existing file is replaced whole or not at all. Each prints "Writting" for
  // a file really written and returns false, after a message on standard
  // error, for one that was not.
  bool saveTimeLine();
  bool saveResponseTime();

  // The clock after one more tick: the sum is formed in double precision and
  // rounded to single precision, so the clock drifts from multiples of 0.1.
  static float afterTick(float time) { return static_cast<float>(static_cast<double>(time) + 0.1); }
  // The tick index (and pixel column) of a time: time x 10 formed exactly in
  // double precision, truncated toward zero.
  static long long tickIndex(float time) { return static_cast<long long>(static_cast<double>(time) * 10.0); }

  // The whole time unit at which the clock's tick begins (its tick index is a
  // multiple of 10), or kNoUnit when it begins none. Every periodic task asks
  // this in every tick, so it is worked out once per value of the clock.
  static constexpr long long kNoUnit = LLONG_MIN;
  long long unitStartingNow() {
    if (currentTime != unitClock) {
      unitClock = currentTime;
      long long index = tickIndex(currentTime);
      unitNow = index % 10 == 0 ? index / 10 : kNoUnit;
    }
    return unitNow;
  }

  BitmapPtr bitmap;        // the chart, rows in bands over the grid; made with the tasks
  int transparentColor = 0;  // makecol(255, 0, 255) in the chart's format; white when saved
  float zoom = 1.0f;       // scale at which the viewer shows the chart
  int posX = 50;           // the chart's top-left corner in the window, pixels
  int posY = 50;
  float currentTime = 0.0f;  // the simulation clock, time units
  std::vector<std::unique_ptr<Task>> tasks;  // by ascending period once ordered
  std::vector<std::unique_ptr<Budget>> budgets;  // one per server, in file order
  std::string name;        // base name of the task set
  std::string report;      // the text of both schedulability tests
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
  void addToReport(const std::string& text);

  // The same two positions for the tick in progress, up to the last task that
  // has taken its step.
  int lastRunningNow = -1;
  int lastPendingNow = -1;
  float unitClock = NAN;  // the clock for which unitNow holds
  long long unitNow = kNoUnit;
};
