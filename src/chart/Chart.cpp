#include "chart/Chart.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "base/Format.h"
#include "base/MemoryLimit.h"
#include "base/OutputFile.h"
#include "base/Signals.h"
#include "chart/PngWriter.h"
#include "model/TaskKind.h"

namespace {

const int kAxisHeight = 30;                // below the rows: gap, axis and numbers
const long long kBitmapLimit = 1LL << 31;  // Allegro cannot address a bitmap this large
const long long kViewerBytes = (800 * 600 + 800 * 40) * 2;  // the window buffer and the help bar
const int kPlotHeight = 30;                // pixels that stand for a budget's whole capacity

// Every bitmap held at once: the chart (the rows are bands of it, and saving
// converts it row by row) and the window's buffer and help bar. What the
// chart needs in memory is worked out here alone.
long long allBitmapBytes(long long chartBytes) { return chartBytes + kViewerBytes; }

// The column of a request's marker: its arrival truncated, then scaled. Kept
// within a range that Allegro can clip, far outside any row.
int markerColumn(double arrival) {
  const double kFarOutside = 1 << 30;
  return static_cast<int>(std::clamp(10.0 * std::trunc(arrival), -kFarOutside, kFarOutside));
}

}  // namespace

std::string Chart::sizeProblem(int horizon, std::size_t taskRows, std::size_t budgetRows, long long memoryLimit,
                               const std::string& limitName) {
  const long long bytesPerPixel = 2;
  long long width = static_cast<long long>(horizon) * kPixelsPerUnit;
  long long rowsHeight = static_cast<long long>(taskRows) * kTaskRowHeight +
                         static_cast<long long>(budgetRows) * kBudgetRowHeight;
  long long height = rowsHeight + kAxisHeight;
  long long chartBytes = width * height * bytesPerPixel;
  if (chartBytes >= kBitmapLimit) {
    return format("horizon %d needs a chart of %lld x %lld pixels, %lld bytes in one bitmap; a bitmap must stay "
                  "below %lld bytes",
                  horizon, width, height, chartBytes, kBitmapLimit);
  }
  long long allBytes = allBitmapBytes(chartBytes);
  if (allBytes > memoryLimit) {
    return format("horizon %d needs a chart of %lld x %lld pixels and %lld bytes of bitmaps in all, more than "
                  "the limit of %lld bytes (%s)",
                  horizon, width, height, allBytes, memoryLimit, limitName.c_str());
  }
  return "";
}

void Chart::checkSize(const TaskSet& set) {
  MemoryLimit limit = MemoryLimit::ofThisProcess();
  std::string problem = sizeProblem(set.horizonUnits, set.tasks.size(), set.budgetCount, limit.bytes, limit.what);
  if (!problem.empty()) throw std::runtime_error(printable(set.path) + ": " + problem);
}

// A colour the chart would store as its transparent colour, which leaves no
// mark, is drawn with its green one 16-bit step higher (4); the reader warns
// about it. Bits beyond 255 run into the other components' places, so the
// colour is compared as the chart stores it.
int Chart::colorOf(FileColor rgb) {
  int color = makecol(rgb.red, rgb.green, rgb.blue);
  if (makecol(getr(color), getg(color), getb(color)) != makecol(255, 0, 255)) return color;
  return makecol(getr(color), 4, getb(color));
}

Chart::Chart(const TaskSet& set) {
  int rowsHeight = static_cast<int>(set.tasks.size()) * kTaskRowHeight + set.budgetCount * kBudgetRowHeight;
  bitmap = createBitmap(set.horizonUnits * kPixelsPerUnit, rowsHeight + kAxisHeight);
  transparentColor = makecol(255, 0, 255);
  drawBackground(set.horizonUnits);
  int top = 0;
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    throwIfStopped();
    taskRows.push_back(createBand(bitmap.get(), top, kTaskRowHeight));
    drawTaskRow(i, set.tasks[i], set.horizonUnits);
    top += kTaskRowHeight;
  }
  for (int b = 0; b < set.budgetCount; ++b) {
    throwIfStopped();
    budgetRows.push_back(createBand(bitmap.get(), top, kBudgetRowHeight));
    drawBudgetRow(b, budgetOf(*set.serverOf(b)));
    top += kBudgetRowHeight;
  }
}

Budget Chart::budgetOf(const TaskDefinition& server) { return Budget("Budget", server.work); }

// The budgets' plots come first, as the tick loop drew them while it ran;
// the rows are apart, so the order between the two only follows the past.
void Chart::drawRecord(const TaskSet& set, const Schedule& record) {
  for (const TaskDefinition& task : set.tasks) {
    if (!task.isServer() || static_cast<std::size_t>(task.budget) >= record.budgetSteps.size()) continue;
    drawBudgetPlot(task.budget, budgetOf(task), record.budgetSteps[task.budget], record.tick, colorOf(task.rgb));
  }
  for (std::size_t i = 0; i < set.tasks.size() && i < record.tasks.size(); ++i) {
    throwIfStopped();
    drawExecutionMarks(i, set.tasks[i], record.tasks[i].runs);
  }
  if (set.hasSections()) drawLocking(set, record);
}

// The columns of a stretch of ticks are those the clock gave them while
// simulating, as for the execution marks.
void Chart::drawLocking(const TaskSet& set, const Schedule& record) {
  auto columnOf = [](long long tick) { return static_cast<int>(Chart::columnOf(tick)); };
  for (std::size_t i = 0; i < set.tasks.size() && i < record.locking.runs.size(); ++i) {
    BITMAP* row = taskRows[i].get();
    for (const Schedule::HeldRun& held : record.locking.runs[i]) {
      if (held.section < 0) continue;
      int color = colorOf(set.tasks[i].sections[held.section].rgb);
      drawSpan(row, columnOf(held.startTick), columnOf(held.endTick - 1), row->h - 10, row->h - 2, color);
    }
  }
  for (const Schedule::Wait& wait : record.locking.waits) {
    BITMAP* row = taskRows[wait.task].get();
    int middle = row->h - 6;
    drawSpan(row, columnOf(wait.startTick), columnOf(wait.endTick - 1), middle, middle,
             colorOf(set.tasks[wait.task].rgb));
  }
}

void Chart::drawBackground(int horizon) {
  BITMAP* chart = bitmap.get();
  int magenta = makecol(255, 0, 255);
  int black = makecol(0, 0, 0);
  int gridBottom = chart->h - 21;
  drawGridLines(gridBottom);
  rectfill(chart, 0, gridBottom + 1, chart->w - 1, chart->h - 1, magenta);
  hline(chart, 0, chart->h - 20, chart->w, black);
  for (int t = 5; t < horizon; t += 5) {
    throwIfStopped();
    textout_centre_ex(chart, font, format("%d", t).c_str(), t * kPixelsPerUnit, chart->h - 15, black, magenta);
  }
}

// Every line of the chart above the axis is the same: the axis, the grid's
// columns and the transparent colour between them. The first is drawn and
// copied into the others, a pass through memory in the order it lies in,
// where drawing the grid's columns one by one would visit every line for
// each of them.
void Chart::drawGridLines(int bottom) {
  BITMAP* chart = bitmap.get();
  if (bottom < 0) return;
  for (int x = 0; x < chart->w; ++x) putpixel(chart, x, 0, gridColor(x));
  for (int y = 1; y <= bottom; ++y) {
    throwIfStopped();
    blit(chart, chart, 0, 0, 0, y, chart->w, 1);
  }
}

int Chart::gridColor(int x) const {
  if (x == 0) return makecol(0, 0, 0);
  if (x % kPixelsPerUnit != 0) return transparentColor;
  return x / kPixelsPerUnit % 5 == 0 ? makecol(200, 200, 200) : makecol(240, 240, 240);
}

void Chart::showGridThrough(BITMAP* row, int left, int top, int right, int bottom) const {
  left = std::max(left, 0);
  right = std::min(right, row->w - 1);
  top = std::max(top, 0);
  bottom = std::min(bottom, row->h - 1);
  for (int x = left; x <= right; ++x) {
    int grid = gridColor(x);
    for (int y = top; y <= bottom; ++y) {
      if (getpixel(row, x, y) == transparentColor) putpixel(row, x, y, grid);
    }
  }
}

void Chart::textOnRow(BITMAP* row, const std::string& text, int x, int y, int color) const {
  textout_ex(row, font, text.c_str(), x, y, color, transparentColor);
  // Widths beyond an int lie far outside any row.
  long long right = std::min<long long>(static_cast<long long>(x) + text_length(font, text.c_str()) - 1, INT_MAX);
  showGridThrough(row, x, y, static_cast<int>(right), y + text_height(font) - 1);
}

bool Chart::writeBmp(const std::string& path) const {
  // An image that cannot be saved, for whatever reason, is one not written.
  return OutputFile::replace(path, [&](std::FILE* file) { return saveBmp(file, bitmap.get()); },
                             OutputFile::OpenFailure::kCannotWrite);
}

bool Chart::writePng(const std::string& path) const {
  return OutputFile::replace(path, [&](std::FILE* file) { return savePng(file, bitmap.get()); },
                             OutputFile::OpenFailure::kCannotWrite);
}

// ---- Task rows ----

void Chart::drawTaskRow(std::size_t position, const TaskDefinition& task, int horizon) {
  BITMAP* row = taskRows[position].get();
  int black = makecol(0, 0, 0);
  line(row, 0, row->h - 1, row->w, row->h - 1, black);
  drawTimeMarks(row, task, horizon);
  if (task.deadlineGiven) drawDeadlineMarks(row, task, horizon);
  drawRequests(row, task);
  textOnRow(row, task.title(), 5, 5, black);
}

// A period mark stands at each release after 0: every period from the
// offset on (a release at 0 has none).
void Chart::drawTimeMarks(BITMAP* row, const TaskDefinition& task, int horizon) {
  int black = makecol(0, 0, 0);
  int counter = 0;
  for (int k = 0; k < horizon; ++k) {
    int markHeight = 3;
    bool release = task.offset == 0 ? counter == task.period : k >= task.offset && (k - task.offset) % task.period == 0;
    if (release && task.kind != TaskKind::kSimpleSporadic) {
      markHeight = 20;
      counter = 0;
    }
    drawColumn(row, 10 * k, row->h - 1, row->h - markHeight, black);
    ++counter;
  }
}

// A deadline mark, a T in the task's colour above the period marks (rows 20
// to 29 of the band), stands at each absolute deadline within the horizon.
void Chart::drawDeadlineMarks(BITMAP* row, const TaskDefinition& task, int horizon) {
  int color = colorOf(task.rgb);
  int top = row->h - 30;
  for (long long release = task.offset; release + task.deadline <= horizon; release += task.period) {
    int x = static_cast<int>(10 * (release + task.deadline));
    hline(row, x - 2, top, x + 2, color);
    drawColumn(row, x, top, top + 9, color);
  }
}

void Chart::drawRequests(BITMAP* row, const TaskDefinition& task) {
  for (std::size_t i = 0; i < task.requests.size(); ++i) {
    const Request& request = task.requests[i];
    int color = colorOf(request.rgb);
    int textTop = i % 2 == 0 ? 15 : 25;
    int x = markerColumn(Clock::toUnits(request.arrival));
    line(row, x, row->h - 1, x, textTop + 10, color);
    textOnRow(row, format("A:%.1f,%.1f", Clock::toUnits(request.arrival), Clock::toUnits(request.execution)), x,
              textTop, color);
  }
}

// Each tick of a run marks the column of its tick index. The clock of each
// tick is replayed from the run's first, so the columns are those the clock
// gave while simulating: a tick index the clock skipped stays unmarked, and
// one it repeated is marked once. Consecutive columns are filled together.
void Chart::drawExecutionMarks(std::size_t position, const TaskDefinition& task, const Schedule::Runs& runs) {
  for (const Schedule::Run& run : runs) drawRunMarks(taskRows[position].get(), task, run);
}

void Chart::drawExecutionMarks(std::size_t position, const TaskDefinition& task,
                               const std::vector<Schedule::Run>& runs) {
  for (const Schedule::Run& run : runs) drawRunMarks(taskRows[position].get(), task, run);
}

void Chart::drawRunMarks(BITMAP* row, const TaskDefinition& task, const Schedule::Run& run) {
  int markColor = colorOf(run.request < 0 ? task.rgb : task.requests[run.request].rgb);
  Time clock = run.start;
  long long left = Clock::tickIndex(clock);
  long long right = left;
  for (long long tick = run.startTick + 1; tick < run.endTick; ++tick) {
    clock = Clock::afterTick(clock);
    long long column = Clock::tickIndex(clock);
    if (column > right + 1) {
      drawExecutionSpan(row, static_cast<int>(left), static_cast<int>(right), markColor);
      left = column;
    }
    right = column;
  }
  drawExecutionSpan(row, static_cast<int>(left), static_cast<int>(right), markColor);
}

void Chart::drawExecutionSpan(BITMAP* row, int left, int right, int markColor) {
  drawSpan(row, left, right, row->h - 10, row->h - 2, markColor);
}

// ---- Budget rows ----

void Chart::drawBudgetRow(std::size_t index, const Budget& budget) {
  BITMAP* row = budgetRows[index].get();
  int grey = makecol(200, 200, 200);
  line(row, 1, row->h - 31, row->w, row->h - 31, grey);
  line(row, 1, row->h - 1, row->w, row->h - 1, grey);
  textOnRow(row, budget.title(), 5, 5, makecol(0, 0, 0));
}

// The tick loop runs every tick in full while there is a server, so tick n
// ran with the clock of n steps from 0.
void Chart::drawBudgetPlot(std::size_t index, const Budget& budget, const std::vector<Schedule::BudgetStep>& steps,
                           long long ticks, int color) {
  BITMAP* row = budgetRows[index].get();
  Time clock = 0.0;
  Time previous = budget.capacity;
  std::size_t next = 0;
  for (long long tick = 0; tick < ticks; ++tick) {
    throwIfStopped();
    Time level = previous;
    bool jump = false;
    if (next < steps.size() && steps[next].tick == tick) {
      level = steps[next].level;
      jump = steps[next].jump;
      ++next;
    }
    drawBudgetStep(row, static_cast<int>(Clock::tickIndex(clock)), previous, level, jump, budget.capacity, color);
    previous = level;
    clock = Clock::afterTick(clock);
  }
}

void Chart::drawBudgetStep(BITMAP* row, int x, Time previous, Time level, bool jump, Time capacity, int color) {
  int yPrevious = plotY(row, previous, capacity);
  int yNow = plotY(row, level, capacity);
  int xPrevious = x - 1;
  if (jump) {
    drawStep(row, xPrevious, yPrevious, yPrevious, color);
    drawColumn(row, x, yPrevious, yNow, color);
  } else {
    drawStep(row, xPrevious, yPrevious, yNow, color);
  }
}

// A budget that keeps nothing (a capacity of one tick, less that tick) stays on the
// zero line.
int Chart::plotY(BITMAP* row, Time level, Time capacity) {
  int bottom = row->h - 1;
  if (capacity <= 0.0) return bottom;
  return bottom - static_cast<int>(level / capacity * kPlotHeight);
}
