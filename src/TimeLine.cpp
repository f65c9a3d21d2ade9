#include "TimeLine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "Format.h"
#include "Signals.h"
#include "TaskSetFile.h"

namespace {

const int kPixelsPerUnit = 10;
const int kAxisHeight = 30;           // below the rows: gap, axis and numbers
const int kShortestHorizon = 100;
const long long kLongestHorizon = INT_MAX / kPixelsPerUnit;  // the chart's width must fit an int
const long long kBitmapLimit = 1LL << 31;  // Allegro cannot address a bitmap this large
const long long kViewerBytes = (800 * 600 + 800 * 40) * 2;  // the window buffer and the help bar

// Task kind of a keyword, or -1 for a keyword that creates no task.
int kindOf(const std::string& keyword) {
  if (keyword == "periodic") return Task::kPeriodic;
  if (keyword == "simple_sporadic_server") return Task::kSimpleSporadic;
  if (keyword == "deferrable_server") return Task::kDeferrable;
  if (keyword == "pooling_server") return Task::kPolling;
  return -1;
}

// Refuses what a task record cannot be simulated with: a period that does
// not truncate to a whole number from 1 up to INT_MAX, or a negative
// computation time (the response-time test would never end).
void checkTaskRecord(const TaskSetFile& file, const TaskSetFile::Record& record, int kind) {
  if (record.first < 1.0f)
    throw std::runtime_error(file.where(format("the period %g is below 1", record.first)));
  if (record.first >= 2147483648.0f)
    throw std::runtime_error(file.where(format("the period %g does not fit an int", record.first)));
  if (record.second < 0.0f) {
    const char* what = kind == Task::kPeriodic ? "computation time" : "capacity";
    throw std::runtime_error(file.where(format("the %s %g is negative", what, record.second)));
  }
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
  TaskSetFile::Record record;
  while (file.next(record)) {
    int kind = kindOf(record.keyword);
    if (kind >= 0) checkTaskRecord(file, record, kind);
    std::printf("<%s:%.1f:%.1f:%d,%d,%d>\n", record.keyword.c_str(), record.first, record.second, record.red,
                record.green, record.blue);
    int color = makecol(record.red, record.green, record.blue);
    if (kind >= 0) {
      lastTask = addTask(kind, static_cast<int>(record.first), record.second, color);
    } else if (record.keyword == "aperiodic" && lastTask) {
      lastTask->addAperiodic(record.first, record.second, color);
    }
  }
}

void TimeLine::orderTasks() {
  // Selection sort by exchange: tasks of equal period do not always keep
  // file order, and their priorities follow exactly this order.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::size_t shortest = i;
    for (std::size_t j = i + 1; j < tasks.size(); ++j) {
      if (tasks[j]->period < tasks[shortest]->period) shortest = j;
    }
    if (shortest != i) std::swap(tasks[i], tasks[shortest]);
  }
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

bool TimeLine::computeSchadulingSufficient() {
  float utilisation = 0.0f;
  for (const auto& task : tasks) {
    utilisation = static_cast<float>(utilisation + static_cast<double>(task->computation) / task->period);
  }
  double n = static_cast<double>(tasks.size());
  // With no tasks the bound is not a number, shown as "nan".
  float bound = tasks.empty() ? NAN : static_cast<float>(n * (std::pow(2.0, 1.0 / n) - 1.0));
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
    hyperperiod = hyperperiod / std::gcd(hyperperiod, static_cast<long long>(task->period)) * task->period;
    if (hyperperiod > kLongestHorizon) {
      throw std::runtime_error(format("%s.in: the hyperperiod of the periods is above %lld time units, too long "
                                      "for a chart of %d pixels per time unit",
                                      name.c_str(), kLongestHorizon, kPixelsPerUnit));
    }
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
  // The rows, the chart and the white copy of it that saving draws.
  long long allBytes = width * rowsHeight * bytesPerPixel + 2 * chartBytes + kViewerBytes;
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
    tasks[i]->make();
    // The first tick's lowerTaskWillRun sees the tasks as built: with work.
    if (tasks[i]->computation > tasks[i]->executed) lastPendingBefore = static_cast<int>(i);
  }
  for (const auto& budget : budgets) budget->make();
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
    beginTick();
    for (int i = 0; i < static_cast<int>(tasks.size()); ++i) stepTask(i);
    endTick();
  }
  for (const auto& task : tasks) task->showAperiodicResponseTime();
  std::printf("Execution finished...\n");
}

void TimeLine::run() {
  executeTasks();
  if (!stopSignal()) draw();
}

void TimeLine::makeTimeLine() {
  int rowsHeight = 0;
  for (const auto& budget : budgets) rowsHeight += budget->bitmap->h;
  for (const auto& task : tasks) rowsHeight += task->bitmap->h;
  if (!bitmap) bitmap = createBitmap(timeSize * kPixelsPerUnit, rowsHeight + kAxisHeight);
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

void TimeLine::draw() {
  makeTimeLine();
  BITMAP* chart = bitmap.get();
  int y = chart->h - kAxisHeight;
  for (auto budget = budgets.rbegin(); budget != budgets.rend(); ++budget) {
    y -= (*budget)->bitmap->h;
    draw_sprite(chart, (*budget)->bitmap.get(), 0, y);
  }
  for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
    y -= (*task)->bitmap->h;
    draw_sprite(chart, (*task)->bitmap.get(), 0, y);
  }
}

namespace {

// A file beside path, so that renaming it over path is atomic.
std::string temporaryPath(const std::string& path) { return format("%s.%d.tmp", path.c_str(), getpid()); }

// Allegro's saver gives no reliable reason for a failure, so the temporary
// file is first created here: why that fails is known.
std::string createEmpty(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  return "";
}

// Renames the written temporary file over path. Returns why the file could
// not be put in place, or an empty text when it is; the temporary file never
// stays behind.
std::string putInPlace(const std::string& temporary, const std::string& path, std::string problem) {
  if (problem.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) problem = std::strerror(errno);
  if (!problem.empty()) std::remove(temporary.c_str());
  return problem;
}

}  // namespace

bool TimeLine::saveTimeLine() {
  std::string path = name + ".bmp";
  std::string temporary = temporaryPath(path);
  std::string problem;
  try {
    PALETTE palette;
    get_palette(palette);
    BitmapPtr white = createBitmap(bitmap->w, bitmap->h);
    clear_to_color(white.get(), makecol(255, 255, 255));
    draw_sprite(white.get(), bitmap.get(), 0, 0);
    problem = createEmpty(temporary);
    if (problem.empty() && save_bmp(temporary.c_str(), white.get(), palette) != 0) {
      problem = "the image could not be written in full (is the disk full, or a file size limit reached?)";
    }
  } catch (const std::runtime_error& error) {
    problem = error.what();
  }
  problem = putInPlace(temporary, path, problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), problem.c_str());
    return false;
  }
  std::printf("Writting %s...\n", path.c_str());
  return true;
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
  std::string temporary = temporaryPath(path);
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "Cannot open %s\n", path.c_str());
    return false;
  }
  std::string problem;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) problem = std::strerror(errno);
  if (std::fclose(file) != 0 && problem.empty()) problem = std::strerror(errno);
  problem = putInPlace(temporary, path, problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), problem.c_str());
    return false;
  }
  std::printf("Writting %s...\n", path.c_str());
  return true;
}
