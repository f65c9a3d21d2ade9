// The Gantt chart of one simulation, one Allegro bitmap: the time axis and
// its grid as background, one 50-pixel band per task (execution marks, time
// marks, deadline marks for a task with a deadline attribute, requests and
// title) and one 70-pixel band per budget (its plot and
// label). The background and the rows' fixed marks are drawn when the chart
// is made, from the task set; the execution marks and the budget plots are
// drawn after the simulation, from the schedule record, which the chart only
// reads. Each row is a band of the one bitmap, drawn over the grid: the grid
// shows wherever the row has no pixel of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chart/Bitmap.h"
#include "model/FileColor.h"
#include "model/TaskSet.h"
#include "sim/Budget.h"
#include "sim/Schedule.h"

class Chart {
 public:
  static constexpr int kPixelsPerUnit = 10;
  static constexpr int kTaskRowHeight = 50;
  static constexpr int kBudgetRowHeight = 70;

  // Why a chart of this horizon with these rows cannot be held, or an empty
  // text when it can: the chart, one Allegro bitmap, may not reach 2^31
  // bytes, and it and the viewer's bitmaps together may not pass memoryLimit
  // bytes, the limit that limitName names (see MemoryLimit).
  static std::string sizeProblem(int horizon, std::size_t taskRows, std::size_t budgetRows, long long memoryLimit,
                                 const std::string& limitName = "half of this machine's memory");
  // Throws std::runtime_error, naming the task set, when the chart of this
  // task set cannot be held within this process's memory limit.
  static void checkSize(const TaskSet& set);

  // The colour as Allegro stores it in the pixel format in force; never the
  // transparent colour (see the definition).
  static int colorOf(FileColor rgb);

  // Creates the chart for the set's rows and draws its background and every
  // row's fixed marks.
  explicit Chart(const TaskSet& set);

  // The budget of this server as the simulator makes it: its capacity and title.
  static Budget budgetOf(const TaskDefinition& server);

  // After the simulation: every budget's plot and every task's execution
  // marks, from the schedule record of the set.
  void drawRecord(const TaskSet& set, const Schedule& record);

  // The row of the task at this position: a line at its foot, the time
  // marks, the requests' markers and labels and the title.
  void drawTaskRow(std::size_t position, const TaskDefinition& task, int horizon);
  // Marks on the task's row the ticks of these runs: its runs in the record,
  // or runs a test gives.
  void drawExecutionMarks(std::size_t position, const TaskDefinition& task, const Schedule::Runs& runs);
  void drawExecutionMarks(std::size_t position, const TaskDefinition& task, const std::vector<Schedule::Run>& runs);
  // For a set with sections, over the execution marks: the ticks run
  // holding a section in the section's colour (the innermost held), and a
  // line one pixel high through the middle of the marks, in the task's
  // colour, over each stretch in which a job waited for a resource.
  void drawLocking(const TaskSet& set, const Schedule& record);
  // The column of a tick's marks: the one the clock gave it while simulating.
  static long long columnOf(long long tick) { return Clock::tickIndex(Clock::atTick(tick)); }
  // The row of the budget at this index (in file order): grey level lines and its label.
  void drawBudgetRow(std::size_t index, const Budget& budget);
  // The budget's plot, one step for each of the ticks, replayed from its
  // recorded steps: the level starts at the budget's capacity.
  void drawBudgetPlot(std::size_t index, const Budget& budget, const std::vector<Schedule::BudgetStep>& steps,
                      long long ticks, int color);

  // One tick's step of a budget plot at column x, from the level before the
  // tick to the one after it: y = 69 - trunc(level / capacity x 30), drawn
  // over the column before and the tick's own; a jump as a horizontal then
  // a vertical line, anything else as one sloped line.
  void drawBudgetStep(BITMAP* row, int x, Time previous, Time level, bool jump, Time capacity, int color);
  // The row of the plot's line at this level.
  static int plotY(BITMAP* row, Time level, Time capacity);

  // The background's colour at column x of the rows: the grid line there, or
  // the transparent colour between grid lines.
  int gridColor(int x) const;
  // Paints the grid back over every transparent-coloured pixel of the
  // rectangle of a row, clipped to the row: what was transparent on a row
  // shows the grid.
  void showGridThrough(BITMAP* row, int left, int top, int right, int bottom) const;
  // A text on a row on a transparent box: the grid shows through the box.
  void textOnRow(BITMAP* row, const std::string& text, int x, int y, int color) const;

  // Write the chart's pixels to path through OutputFile, so that an existing
  // file is replaced whole or not at all: as a BMP, or compressed as a PNG.
  // False, after a message on standard error that says why, for a file that
  // was not written; a stop signal before the rename throws Stopped.
  bool writeBmp(const std::string& path) const;
  bool writePng(const std::string& path) const;

  BitmapPtr bitmap;                 // the whole chart
  int transparentColor = 0;         // makecol(255, 0, 255) in the chart's format; white when saved
  std::vector<BitmapPtr> taskRows;   // the tasks' bands, in priority order
  std::vector<BitmapPtr> budgetRows;  // the budgets' bands, in file order

 private:
  void drawBackground(int horizon);  // grid, axis and numbers
  void drawGridLines(int bottom);    // the grid in lines 0 to bottom
  void drawTimeMarks(BITMAP* row, const TaskDefinition& task, int horizon);
  void drawDeadlineMarks(BITMAP* row, const TaskDefinition& task, int horizon);
  void drawRequests(BITMAP* row, const TaskDefinition& task);
  void drawRunMarks(BITMAP* row, const TaskDefinition& task, const Schedule::Run& run);
  void drawExecutionSpan(BITMAP* row, int left, int right, int markColor);
};
