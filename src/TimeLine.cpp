#include "TimeLine.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "Diagnostics.h"
#include "Format.h"
#include "MemoryLimit.h"
#include "OutputFile.h"
#include "PngWriter.h"
#include "HtmlChart.h"
#include "JsonReport.h"
#include "MissReport.h"
#include "Signals.h"
#include "SortByExchange.h"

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

// Every bitmap held at once: the chart (the rows are bands of it, and saving
// converts it row by row) and the window's buffer and help bar. What the
// chart needs in memory is worked out here alone.
long long allBitmapBytes(long long chartBytes) { return chartBytes + kViewerBytes; }

// Quiet ticks from the clock and the running job's work done (see
// TimeLine::runQuietTicks): how many, whether the job is done in the last,
// and the clock and the work done after them.
struct QuietTicks {
  long long ticks;
  bool jobDone;
  Time clock;
  Time executed;
};

// Whether a tick of this index begins a unit that may release a job: one
// at or after releaseUnit.
bool mayRelease(long long index, long long releaseUnit) { return index % 10 == 0 && index / 10 >= releaseUnit; }

// Tick by tick, as the drifting clock must be followed.
QuietTicks followQuietTicks(Time clock, Time horizon, long long releaseUnit, const Task* task, Time executed) {
  QuietTicks quiet{0, false, clock, executed};
  while (!quiet.jobDone && quiet.clock < horizon && !mayRelease(Clock::tickIndex(quiet.clock), releaseUnit)) {
    if (task) {
      quiet.executed = Clock::afterTick(quiet.executed);
      quiet.jobDone = quiet.executed >= task->work;
    }
    quiet.clock = Clock::afterTick(quiet.clock);
    ++quiet.ticks;
  }
  return quiet;
}

// At once on the exact clock, where every tick index comes once and the
// clock and the work done are whole numbers that every tick raises by the
// same step: the ticks to the release, to the horizon and to the job's end
// are differences and quotients.
QuietTicks countQuietTicks(Time clock, Time horizon, long long releaseUnit, const Task* task, Time executed) {
  const long long step = Clock::kExactTick;
  long long index = Clock::tickIndex(clock);
  long long horizonIndex = index + static_cast<long long>(horizon - clock) / step;  // a unit's first tick
  long long nextUnitStart = (index + 9) / 10 * 10;
  long long stop = releaseUnit <= horizonIndex / 10 ? std::max(nextUnitStart, releaseUnit * 10) : horizonIndex;
  long long ticks = stop - index;
  bool jobDone = false;
  if (task && ticks > 0) {
    long long left = static_cast<long long>(task->work - executed);
    long long toDone = left > 0 ? (left + step - 1) / step : 1;
    jobDone = toDone <= ticks;
    ticks = std::min(ticks, toDone);
  }
  double advance = static_cast<double>(ticks * step);
  return {ticks, jobDone, clock + advance, task ? executed + advance : executed};
}

}  // namespace

TimeLine::TimeLine(const std::string& name) : TimeLine(name + ".in", name) {}

TimeLine::TimeLine(const std::string& inputPath, const std::string& outputBase, const Options& options)
    : inputPath(inputPath), outputBase(outputBase), chart(options.chart), silent(options.silent) {
  loadFile(options.text);
  orderTasks();
  throwIfStopped();
  computeTimeSize();
  warnAboutRequestTimes();
  if (chart) checkChartSize();
  checkClockReach();
  checkRecordSize();
  print(computeSchadulingSufficient() ? "Sufficient: Accepted scheduling...\n"
                                      : "Suficient: Not accepted scheduling...\n");
  print(computeSchadulingAccurate() ? "Accurate: Accepted scheduling...\n" : "Accurate: Not accepted scheduling...\n");
  print("timeSize %d\n", timeSize);
  makeTasks();
}

TimeLine::~TimeLine() = default;

void TimeLine::print(const char* pattern, ...) const {
  if (silent) return;
  va_list arguments;
  va_start(arguments, pattern);
  std::vprintf(pattern, arguments);
  va_end(arguments);
}

Task* TimeLine::addTask(int kind, int period, float computation, int color) {
  return addTask(kind, period, computation, Clock::fromNumber(computation, ""), color);
}

Task* TimeLine::addTask(int kind, int period, float computation, Time work, int color) {
  tasks.push_back(std::make_unique<Task>(this, kind, period, computation, work, color));
  return tasks.back().get();
}

Budget* TimeLine::addBudget(Time capacity) {
  print("new budget %d\n", static_cast<int>(budgets.size()));
  budgets.push_back(std::make_unique<Budget>(this, "Budget", capacity));
  return budgets.back().get();
}

void TimeLine::loadFile(const std::string* text) {
  TaskSetFile file = text ? TaskSetFile::ofText(inputPath, *text) : TaskSetFile(inputPath);
  Task* lastTask = nullptr;
  long long hyperperiod = 1;
  TaskSetFile::Record record;
  while (file.next(record)) {
    throwIfStopped();
    if (record.kind >= 0) {
      // Refused at the record that makes it too long, before anything is simulated.
      hyperperiod = withPeriod(hyperperiod, static_cast<int>(record.first));
      if (hyperperiod > kLongestHorizon) {
        throw std::runtime_error(file.error(record.firstAt, hyperperiodTooLong(hyperperiod)));
      }
    }
    print("<%s:%.1f:%.1f:%d,%d,%d>\n", record.keyword.c_str(), record.first, record.second, record.red,
                record.green, record.blue);
    int color = makecol(record.red, record.green, record.blue);
    Time second = Clock::fromNumber(record.second, record.secondText);
    FileColor rgb{record.red, record.green, record.blue};
    if (record.kind >= 0) {
      lastTask = addTask(record.kind, static_cast<int>(record.first), record.second, second, color);
      lastTask->rgb = rgb;
    } else if (record.keyword == "aperiodic") {
      addRequest(file, record, lastTask, color, rgb);
    }
  }
  if (tasks.empty()) warn(inputPath + ": warning: the task set has no task; the chart shows only the time axis");
}

// A request belongs to the task record read last; only a server serves it.
void TimeLine::addRequest(const TaskSetFile& file, const TaskSetFile::Record& record, Task* lastTask, int color,
                          FileColor rgb) {
  if (!lastTask) {
    file.warnAt(record.keywordAt, "a request before any task record is ignored; expected a server record above it");
    return;
  }
  lastTask->addAperiodic(Clock::fromNumber(record.first, record.firstText),
                         Clock::fromNumber(record.second, record.secondText), color)
      ->rgb = rgb;
  if (lastTask->kind == Task::kPeriodic) {
    file.warnAt(record.keywordAt,
                "a request after a periodic task is drawn on its row but never served; expected a server record "
                "above it");
    return;
  }
  serverRequests.push_back({record.firstAt, record.firstText, record.first});
}

void TimeLine::warnAboutRequestTimes() {
  const std::string& path = inputPath;
  for (const RequestSource& request : serverRequests) {
    if (request.arrival < 0.0f) {
      warn(TaskSetFile::located(path, request.at, "warning",
                                format("the request at %s arrives before 0, off the chart; its server takes it "
                                       "at 0",
                                       TaskSetFile::shown(request.arrivalText).c_str())));
    } else if (request.arrival >= static_cast<float>(timeSize)) {
      warn(TaskSetFile::located(path, request.at, "warning",
                                format("the request at %s arrives at or after the horizon %d; no server can "
                                       "serve it",
                                       TaskSetFile::shown(request.arrivalText).c_str(), timeSize)));
    }
  }
  serverRequests = {};
}

void TimeLine::orderTasks() {
  sortByExchange(tasks, [](const std::unique_ptr<Task>& task) { return task->period; });
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Task& task = *tasks[i];
    task.orderAperiodic();
    print("%s%d (%d, %.1f)\n", task.name.c_str(), static_cast<int>(i), task.period, task.computation);
  }
  print("Finish order...\n");
}

void TimeLine::addToReport(const std::string& text) {
  print("%s", text.c_str());
  report += text;
}

float TimeLine::utilisationBound(std::size_t taskCount) { return ::utilisationBound(taskCount); }

PeriodsAndComputations TimeLine::periodsAndComputations() const {
  PeriodsAndComputations pairs;
  for (const auto& task : tasks) pairs.emplace_back(task->period, task->computation);
  return pairs;
}

bool TimeLine::computeSchadulingSufficient() {
  PeriodsAndComputations pairs = periodsAndComputations();
  analysis.utilisation = totalUtilisation(pairs);
  analysis.bound = utilisationBound(pairs.size());
  analysis.utilisationAccepted = analysis.utilisation < analysis.bound;
  addToReport(format("Computing %.3f < %.3f\n", analysis.utilisation, analysis.bound));
  return analysis.utilisationAccepted;
}

bool TimeLine::computeSchadulingAccurate() {
  PeriodsAndComputations pairs = periodsAndComputations();
  analysis.responseTimeBounds.clear();
  analysis.schedulable.clear();
  analysis.responseTimeAccepted = true;
  addToReport("Response Time test (Compute Schaduling Accurate):\n");
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    float w = responseTimeBound(pairs, i);
    bool passes = w <= tasks[i]->period;
    analysis.responseTimeBounds.push_back(w);
    analysis.schedulable.push_back(passes);
    analysis.responseTimeAccepted = analysis.responseTimeAccepted && passes;
    addToReport(format("\tTask(%d, %f) is %sschadulable - w = %f\n", tasks[i]->period, tasks[i]->computation,
                       passes ? "" : "NOT ", w));
  }
  return analysis.responseTimeAccepted;
}

void TimeLine::computeTimeSize() {
  long long hyperperiod = 1;
  for (const auto& task : tasks) {
    hyperperiod = withPeriod(hyperperiod, task->period);
    if (hyperperiod > kLongestHorizon) throw std::runtime_error(inputPath + ": " + hyperperiodTooLong(hyperperiod));
  }
  timeSize = static_cast<int>(std::max<long long>(hyperperiod, kShortestHorizon));
}

std::string TimeLine::chartSizeProblem(int timeSize, std::size_t taskRows, std::size_t budgetRows,
                                       long long memoryLimit, const std::string& limitName) {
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
  long long allBytes = allBitmapBytes(chartBytes);
  if (allBytes > memoryLimit) {
    return format("horizon %d needs a chart of %lld x %lld pixels and %lld bytes of bitmaps in all, more than "
                  "the limit of %lld bytes (%s)",
                  timeSize, width, height, allBytes, memoryLimit, limitName.c_str());
  }
  return "";
}

void TimeLine::checkChartSize() const {
  MemoryLimit limit = MemoryLimit::ofThisProcess();
  std::string problem = chartSizeProblem(timeSize, tasks.size(), budgets.size(), limit.bytes, limit.what);
  if (!problem.empty()) throw std::runtime_error(inputPath + ": " + problem);
}

void TimeLine::checkClockReach() const {
  if (Clock::isExact() || timeSize <= Clock::kDriftingReach) return;
  throw std::runtime_error(format("%s: horizon %d is beyond %lld, where the single-precision clock stops advancing; "
                                  "expected at most %lld time units, or --exact-clock",
                                  inputPath.c_str(), timeSize, Clock::kDriftingReach, Clock::kDriftingReach));
}

// Reading the limits costs system calls; a record that small is always held.
void TimeLine::checkRecordSize() const {
  long long leastBytes = Schedule::leastBytes(*this);
  if (leastBytes <= Schedule::kReserveBytes) return;
  MemoryLimit limit = MemoryLimit::ofThisProcess();
  std::string problem = Schedule::sizeProblem(timeSize, leastBytes, limit.bytes, limit.what);
  if (!problem.empty()) throw std::runtime_error(inputPath + ": " + problem);
}

void TimeLine::makeTasks() {
  pendingPeriodic.resize(static_cast<int>(tasks.size()));
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    throwIfStopped();
    Task& task = *tasks[i];
    int position = static_cast<int>(i);
    task.priority = position + 1;
    // The first tick's lowerTaskWillRun sees the tasks as built: with work.
    if (task.work > task.executed) lastPendingBefore = position;
    if (task.kind == Task::kPeriodic) {
      releases.add(position, task.period);
    } else {
      serverPositions.push_back(position);
    }
  }
  if (chart) makeChart();
  schedule.prepare(*this);
}

void TimeLine::beginTick() {
  firstRunning = INT_MAX;
  lastRunningNow = -1;
  lastPendingNow = -1;
  long long unit = unitStartingNow();
  if (unit == kNoUnit) return;
  for (int position : releases.dueAt(unit)) {
    Task& task = *tasks[position];
    task.releaseJob();
    pendingPeriodic.set(position, task.work > task.executed);
  }
}

void TimeLine::stepBusyTasks() {
  int highest = pendingPeriodic.first();
  int ran = lastRunningBefore >= 0 && tasks[lastRunningBefore]->kind == Task::kPeriodic ? lastRunningBefore : -1;
  std::size_t server = 0;
  auto stepServersBefore = [&](int position) {
    while (server < serverPositions.size() && serverPositions[server] < position) stepTask(serverPositions[server++]);
  };
  int first = std::min(highest, ran);
  int second = std::max(highest, ran);
  if (first >= 0) {
    stepServersBefore(first);
    stepTask(first);
  }
  if (second >= 0 && second != first) {
    stepServersBefore(second);
    stepTask(second);
  }
  stepServersBefore(INT_MAX);
}

void TimeLine::endTick() {
  lastPendingNow = std::max(lastPendingNow, pendingPeriodic.last());
  lastRunningBefore = lastRunningNow;
  lastPendingBefore = lastPendingNow;
  for (std::size_t i = 0; i < budgets.size(); ++i) {
    budgets[i]->run();
    schedule.plotted(static_cast<int>(i), budgets[i]->level);
  }
  schedule.endTick();
  currentTime = Clock::afterTick(currentTime);
}

// The last tick left the running task, if any, as the highest with work:
// until the next tick that begins a time unit where a job may be released
// (only such ticks release jobs), each tick only advances the clock and that
// task's work, up to the tick that completes its job, which also takes the
// task out of those with work. Ticks with a server take the full step.
void TimeLine::runQuietTicks(Time horizon) {
  if (!serverPositions.empty()) return;
  int running = lastRunningBefore;
  if (running != pendingPeriodic.first()) return;
  Task* task = running >= 0 ? tasks[running].get() : nullptr;
  if (task && (task->kind != Task::kPeriodic || !task->running)) return;
  Time executed = task ? task->executed : 0.0;
  long long releaseUnit = releases.firstUnitWithReleases();
  QuietTicks quiet = Clock::isExact() ? countQuietTicks(currentTime, horizon, releaseUnit, task, executed)
                                      : followQuietTicks(currentTime, horizon, releaseUnit, task, executed);
  if (quiet.ticks == 0) return;
  if (task) {
    task->executed = quiet.executed;
    schedule.extendRun(running, quiet.ticks, quiet.jobDone);
  }
  if (quiet.jobDone) {
    pendingPeriodic.set(running, false);
    lastPendingBefore = pendingPeriodic.last();
  }
  schedule.skipTicks(quiet.ticks);
  currentTime = quiet.clock;
}

void TimeLine::executeTasks() {
  Time horizon = Clock::fromUnits(timeSize);
  while (currentTime < horizon) {
    throwIfStopped();
    runQuietTicks(horizon);
    if (currentTime < horizon) runTick();
  }
  closeRecord();
  for (const auto& task : tasks) task->showAperiodicResponseTime();
  print("Execution finished...\n");
  if (!silent) reportMisses();
}

// A job still open when the horizon ends missed its deadline if that lies
// within the horizon: the release of the next job, which would have found it
// unfinished, is the tick after the last. Only periodic tasks have jobs.
void TimeLine::closeRecord() {
  for (std::size_t i = 0; i < tasks.size() && i < schedule.tasks.size(); ++i) {
    const Schedule::Jobs& jobs = schedule.tasks[i].jobs;
    if (jobs.empty()) continue;
    long long releaseUnit = Clock::tickIndex(jobs.back().release) / 10;
    if (releaseUnit + tasks[i]->period <= timeSize) schedule.missOpenJob(static_cast<int>(i));
  }
}

void TimeLine::run() {
  executeTasks();
  drawExecutionMarks();
}

void TimeLine::drawExecutionMarks() {
  if (!bitmap) return;
  for (std::size_t i = 0; i < tasks.size() && i < schedule.tasks.size(); ++i) {
    throwIfStopped();
    tasks[i]->drawExecutionMarks(schedule.tasks[i].runs);
  }
}

void TimeLine::makeChart() {
  int rowsHeight =
      static_cast<int>(tasks.size()) * Task::kRowHeight + static_cast<int>(budgets.size()) * Budget::kRowHeight;
  bitmap = createBitmap(timeSize * kPixelsPerUnit, rowsHeight + kAxisHeight);
  transparentColor = makecol(255, 0, 255);
  makeTimeLine();
  int top = 0;
  for (const auto& task : tasks) {
    throwIfStopped();
    task->make(bitmap.get(), top);
    top += Task::kRowHeight;
  }
  for (const auto& budget : budgets) {
    throwIfStopped();
    budget->make(bitmap.get(), top);
    top += Budget::kRowHeight;
  }
}

void TimeLine::makeTimeLine() {
  BITMAP* chart = bitmap.get();
  int magenta = makecol(255, 0, 255);
  int black = makecol(0, 0, 0);
  int gridBottom = chart->h - 21;
  drawGridLines(gridBottom);
  rectfill(chart, 0, gridBottom + 1, chart->w - 1, chart->h - 1, magenta);
  hline(chart, 0, chart->h - 20, chart->w, black);
  for (int t = 5; t < timeSize; t += 5) {
    throwIfStopped();
    textout_centre_ex(chart, font, format("%d", t).c_str(), t * kPixelsPerUnit, chart->h - 15, black, magenta);
  }
}

// Every line of the chart above the axis is the same: the axis, the grid's
// columns and the transparent colour between them. The first is drawn and
// copied into the others, a pass through memory in the order it lies in,
// where drawing the grid's columns one by one would visit every line for
// each of them.
void TimeLine::drawGridLines(int bottom) {
  BITMAP* chart = bitmap.get();
  if (bottom < 0) return;
  for (int x = 0; x < chart->w; ++x) putpixel(chart, x, 0, gridColor(x));
  for (int y = 1; y <= bottom; ++y) {
    throwIfStopped();
    blit(chart, chart, 0, 0, 0, y, chart->w, 1);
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

bool saveText(const std::string& path, const std::string& text) {
  return OutputFile::replace(path, [&](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

}  // namespace

bool TimeLine::saveTimeLine() {
  std::string path = outputBase + ".bmp";
  // An image that cannot be saved, for whatever reason, is one not written.
  return OutputFile::replace(path, [&](std::FILE* file) { return saveBmp(file, bitmap.get()); },
                             OutputFile::OpenFailure::kCannotWrite);
}

bool TimeLine::saveResponseTime() {
  std::string path = outputBase + ".out";
  std::string text;
  for (const auto& task : tasks) {
    text += format("%s%d (%d, %.1f)\n", task->name.c_str(), task->priority, task->period, task->computation);
    for (const auto& request : task->aperiodics) {
      text += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(request->arrival),
                     Clock::toUnits(request->execution), Clock::toUnits(request->getResponseTime()));
    }
  }
  text += report;
  return saveText(path, text);
}

bool TimeLine::savePng() {
  return OutputFile::replace(outputBase + ".png", [&](std::FILE* file) { return ::savePng(file, bitmap.get()); },
                             OutputFile::OpenFailure::kCannotWrite);
}

bool TimeLine::saveHtml() {
  nlohmann::json document = scheduleJson(*this);
  return OutputFile::replace(outputBase + ".html",
                             [&](std::FILE* file) { return writeHtmlChart(file, document); });
}

bool TimeLine::saveScheduleJson() { return saveText(outputBase + ".json", scheduleJson(*this).dump() + "\n"); }

void TimeLine::reportMisses() const {
  for (const std::string& line : missReport(*this)) warn(line);
}
