#include "TimeLine.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <stdexcept>

#include "Format.h"
#include "Signals.h"
#include "SortByExchange.h"
#include "TaskSetFile.h"

namespace {

const int kPixelsPerUnit = 10;
const int kAxisHeight = 30;           // below the rows: gap, axis and numbers
const int kShortestHorizon = 100;
const long long kLongestHorizon = INT_MAX / kPixelsPerUnit;  // the chart's width must fit an int
const long long kBitmapLimit = 1LL << 31;  // Allegro cannot address a bitmap this large
const long long kViewerBytes = (800 * 600 + 800 * 40) * 2;  // the window buffer and the help bar

// The least common multiple of a hyperperiod and one more period. The
// callers keep the hyperperiod within kLongestHorizon, so the product fits.
long long withPeriod(long long hyperperiod, int period) {
  return hyperperiod / std::gcd(hyperperiod, static_cast<long long>(period)) * period;
}

std::string hyperperiodTooLong(long long hyperperiod) {
  return format("the hyperperiod of the periods reaches %lld time units, a chart %lld pixels wide; expected at most "
                "%lld time units, so that the chart's width fits an int",
                hyperperiod, hyperperiod * kPixelsPerUnit, kLongestHorizon);
}

long long physicalMemory() { return static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE); }

}  // namespace

TimeLine::TimeLine(const std::string& name) : name(name) {
  loadFile();
  orderTasks();
  computeTimeSize();
  checkChartSize();
  std::printf(computeSchadulingSufficient() ? "Sufficient: Accepted scheduling...\n"
                                            : "Suficient: Not accepted scheduling...\n");
  std::printf(computeSchadulingAccurate() ? "Accurate: Accepted scheduling...\n"
                                          : "Accurate: Not accepted scheduling...\n");
  std::printf("timeSize %d\n", timeSize);
  makeTasks();
}

TimeLine::~TimeLine() = default;

Task* TimeLine::addTask(int kind, int period, float computation, int color) {
  tasks.push_back(std::make_unique<Task>(this, kind, period, computation, color));
  return tasks.back().get();
}

Budget* TimeLine::addBudget(float capacity) {
  std::printf("new budget %d\n", static_cast<int>(budgets.size()));
  budgets.push_back(std::make_unique<Budget>(this, "Budget", capacity));
  return budgets.back().get();
}

void TimeLine::loadFile() {
  TaskSetFile file(name + ".in");
  Task* lastTask = nullptr;
  long long hyperperiod = 1;
  TaskSetFile::Record record;
  while (file.next(record)) {
    if (record.kind >= 0) {
      // Refused at the record that makes it too long, before anything is simulated.
      hyperperiod = withPeriod(hyperperiod, static_cast<int>(record.first));
      if (hyperperiod > kLongestHorizon) throw std::runtime_error(file.where(hyperperiodTooLong(hyperperiod)));
    }
    std::printf("<%s:%.1f:%.1f:%d,%d,%d>\n", record.keyword.c_str(), record.first, record.second, record.red,
                record.green, record.blue);
    int color = makecol(record.red, record.green, record.blue);
    if (record.kind >= 0) {
      lastTask = addTask(record.kind, static_cast<int>(record.first), record.second, color);
    } else if (record.keyword == "aperiodic" && lastTask) {
      lastTask->addAperiodic(record.first, record.second, color);
    }
  }
}

void TimeLine::orderTasks() {
  sortByExchange(tasks, [](const std::unique_ptr<Task>& task) { return task->period; });
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Task& task = *tasks[i];
    task.orderAperiodic();
    std::printf("%s%d (%d, %.1f)\n", task.name.c_str(), static_cast<int>(i), task.period, task.computation);
  }
  std::printf("Finish order...\n");
}

void TimeLine::addToReport(const std::string& text) {
  std::printf("%s", text.c_str());
  report += text;
}

float TimeLine::utilisationBound(std::size_t taskCount) {
  // With no tasks the bound is not a number, printed as "nan".
  if (taskCount == 0) return NAN;
  double n = static_cast<double>(taskCount);
  return static_cast<float>(n * (std::pow(2.0, 1.0 / n) - 1.0));
}

bool TimeLine::computeSchadulingSufficient() {
  float utilisation = 0.0f;
  for (const auto& task : tasks) {
    utilisation = static_cast<float>(utilisation + static_cast<double>(task->computation) / task->period);
  }
  float bound = utilisationBound(tasks.size());
  addToReport(format("Computing %.3f < %.3f\n", utilisation, bound));
  return utilisation < bound;
}

bool TimeLine::computeSchadulingAccurate() {
  bool accepted = true;
  addToReport("Response Time test (Compute Schaduling Accurate):\n");
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const Task& task = *tasks[i];
    float w = task.computation;
    float previous;
    do {
      previous = w;
      w = task.computation;
      for (std::size_t j = 0; j < i; ++j) {
        const Task& higher = *tasks[j];
        w = static_cast<float>(w + higher.computation * std::ceil(static_cast<double>(previous) / higher.period));
      }
    } while (w != previous && !(w > task.period));
    bool passes = w <= task.period;
    accepted = accepted && passes;
    addToReport(format("\tTask(%d, %f) is %sschadulable - w = %f\n", task.period, task.computation,
                       passes ? "" : "NOT ", w));
  }
  return accepted;
}

void TimeLine::computeTimeSize() {
  long long hyperperiod = 1;
  for (const auto& task : tasks) {
    hyperperiod = withPeriod(hyperperiod, task->period);
    if (hyperperiod > kLongestHorizon) throw std::runtime_error(name + ".in: " + hyperperiodTooLong(hyperperiod));
  }
  timeSize = static_cast<int>(std::max<long long>(hyperperiod, kShortestHorizon));
}

std::string TimeLine::chartSizeProblem(int timeSize, std::size_t taskRows, std::size_t budgetRows,
                                       long long memoryLimit) {
  const long long bytesPerPixel = 2;
  long long width = static_cast<long long>(timeSize) * kPixelsPerUnit;
  long long rowsHeight = static_cast<long long>(taskRows) * Task::kRowHeight +
                         static_cast<long long>(budgetRows) * Budget::kRowHeight;
  long long height = rowsHeight + kAxisHeight;
  long long chartBytes = width * height * bytesPerPixel;
  if (chartBytes >= kBitmapLimit) {
    return format("horizon %d needs a chart of %lld x %lld pixels, %lld bytes in one bitmap; a bitmap must stay "
                  "below %lld bytes",
                  timeSize, width, height, chartBytes, kBitmapLimit);
  }
  // The rows are bands of the chart, and saving converts it row by row.
  long long allBytes = chartBytes + kViewerBytes;
  if (allBytes > memoryLimit) {
    return format("horizon %d needs a chart of %lld x %lld pixels and %lld bytes of bitmaps in all, more than "
                  "the limit of %lld bytes (half of this machine's memory)",
                  timeSize, width, height, allBytes, memoryLimit);
  }
  return "";
}

void TimeLine::checkChartSize() const {
  std::string problem = chartSizeProblem(timeSize, tasks.size(), budgets.size(), physicalMemory() / 2);
  if (!problem.empty()) throw std::runtime_error(name + ".in: " + problem);
}

void TimeLine::makeTasks() {
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    tasks[i]->priority = static_cast<int>(i) + 1;
    // The first tick's lowerTaskWillRun sees the tasks as built: with work.
    if (tasks[i]->computation > tasks[i]->executed) lastPendingBefore = static_cast<int>(i);
  }
  makeChart();
}

void TimeLine::beginTick() {
  firstRunning = INT_MAX;
  lastRunningNow = -1;
  lastPendingNow = -1;
}

void TimeLine::endTick() {
  lastRunningBefore = lastRunningNow;
  lastPendingBefore = lastPendingNow;
  for (const auto& budget : budgets) budget->run();
  currentTime = afterTick(currentTime);
}

void TimeLine::executeTasks() {
  while (currentTime < timeSize) {
    if (stopSignal()) return;
    runTick();
  }
  for (const auto& task : tasks) task->showAperiodicResponseTime();
  std::printf("Execution finished...\n");
}

void TimeLine::run() { executeTasks(); }

void TimeLine::makeChart() {
  int rowsHeight =
      static_cast<int>(tasks.size()) * Task::kRowHeight + static_cast<int>(budgets.size()) * Budget::kRowHeight;
  bitmap = createBitmap(timeSize * kPixelsPerUnit, rowsHeight + kAxisHeight);
  transparentColor = makecol(255, 0, 255);
  makeTimeLine();
  int top = 0;
  for (const auto& task : tasks) {
    task->make(bitmap.get(), top);
    top += Task::kRowHeight;
  }
  for (const auto& budget : budgets) {
    budget->make(bitmap.get(), top);
    top += Budget::kRowHeight;
  }
}

void TimeLine::makeTimeLine() {
  BITMAP* chart = bitmap.get();
  int magenta = makecol(255, 0, 255);
  int black = makecol(0, 0, 0);
  int darkGrey = makecol(200, 200, 200);
  int lightGrey = makecol(240, 240, 240);
  clear_to_color(chart, magenta);
  line(chart, 0, 0, 0, chart->h - 20, black);
  line(chart, 0, chart->h - 20, chart->w, chart->h - 20, black);
  int counter = 0;
  for (int t = 0; t < timeSize; ++t) {
    int x = t * kPixelsPerUnit;
    if (counter == 5) {
      line(chart, x, 0, x, chart->h - 21, darkGrey);
      textout_centre_ex(chart, font, format("%d", t).c_str(), x, chart->h - 15, black, magenta);
      counter = 0;
    } else if (t > 0) {
      line(chart, x, 0, x, chart->h - 21, lightGrey);
    }
    ++counter;
  }
}

int TimeLine::gridColor(int x) const {
  if (x == 0) return makecol(0, 0, 0);
  if (x % kPixelsPerUnit != 0) return transparentColor;
  return x / kPixelsPerUnit % 5 == 0 ? makecol(200, 200, 200) : makecol(240, 240, 240);
}

void TimeLine::showGridThrough(BITMAP* row, int left, int top, int right, int bottom) const {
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

void TimeLine::textOnRow(BITMAP* row, const std::string& text, int x, int y, int color) const {
  textout_ex(row, font, text.c_str(), x, y, color, transparentColor);
  // Widths beyond an int lie far outside any row.
  long long right = std::min<long long>(static_cast<long long>(x) + text_length(font, text.c_str()) - 1, INT_MAX);
  showGridThrough(row, x, y, static_cast<int>(right), y + text_height(font) - 1);
}

namespace {

enum class Outcome { kWritten, kCannotOpen, kCannotWrite };

// Writes path whole or not at all: write fills a temporary file beside it,
// which is renamed over path only when every byte was written and the file
// closed without error; otherwise it is removed and path stays as it was.
Outcome replaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  std::string temporary = format("%s.%d.tmp", path.c_str(), getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) return Outcome::kCannotOpen;
  bool written = write(file);
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return Outcome::kWritten;
  std::remove(temporary.c_str());
  return Outcome::kCannotWrite;
}

// "Writting" only for a file really written; a message on standard error
// for one that was not.
bool announce(Outcome outcome, const std::string& path) {
  switch (outcome) {
    case Outcome::kWritten: std::printf("Writting %s...\n", path.c_str()); return true;
    case Outcome::kCannotOpen: std::fprintf(stderr, "Cannot open %s\n", path.c_str()); return false;
    case Outcome::kCannotWrite: std::fprintf(stderr, "Cannot write %s\n", path.c_str()); return false;
  }
  return false;
}

}  // namespace

bool TimeLine::saveTimeLine() {
  std::string path = name + ".bmp";
  Outcome outcome = replaceFile(path, [&](std::FILE* file) { return saveBmp(file, bitmap.get()); });
  // An image that cannot be saved, for whatever reason, is one not written.
  return announce(outcome == Outcome::kWritten ? outcome : Outcome::kCannotWrite, path);
}

bool TimeLine::saveResponseTime() {
  std::string path = name + ".out";
  std::string text;
  for (const auto& task : tasks) {
    text += format("%s%d (%d, %.1f)\n", task->name.c_str(), task->priority, task->period, task->computation);
    for (const auto& request : task->aperiodics) {
      text += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", request->arrival, request->execution,
                     request->getResponseTime());
    }
  }
  text += report;
  return announce(replaceFile(path, [&](std::FILE* file) {
                    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
                  }),
                  path);
}
