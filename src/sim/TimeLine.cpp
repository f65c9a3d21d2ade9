#include "sim/TimeLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/KeptTexts.h"
#include "base/MemoryLimit.h"
#include "base/Signals.h"
#include "base/SortByExchange.h"
#include "model/Hyperperiod.h"

namespace {

const int kPixelsPerUnit = 10;  // the chart's columns per time unit
const int kShortestHorizon = 100;
const long long kLongestHorizon = INT_MAX / kPixelsPerUnit;  // the chart's width must fit an int

std::string hyperperiodTooLong(long long hyperperiod) {
  return format("the hyperperiod of the periods reaches %lld time units, a chart %lld pixels wide; expected at most "
                "%lld time units, so that the chart's width fits an int",
                hyperperiod, hyperperiod * kPixelsPerUnit, kLongestHorizon);
}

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
    // In double: the work left may lie far beyond a long long (3e38 units).
    double left = task->work - executed;
    double toDone = left > 0.0 ? std::ceil(left / static_cast<double>(step)) : 1.0;
    jobDone = toDone <= static_cast<double>(ticks);
    if (jobDone) ticks = static_cast<long long>(toDone);
  }
  double advance = static_cast<double>(ticks * step);
  return {ticks, jobDone, clock + advance, task ? executed + advance : executed};
}

}  // namespace

TimeLine::TimeLine(const std::string& name) : TimeLine(name + ".in", name) {}

TimeLine::TimeLine(const std::string& inputPath, const std::string& outputBase, const Options& options)
    : inputPath(inputPath), outputBase(outputBase), silent(options.silent) {
  loadFile(options.text);
  orderTasks();
  throwIfStopped();
  computeTimeSize();
  warnAboutRequestTimes();
  if (options.checkChart) options.checkChart(*this);
  checkClockReach();
  checkRecordSize();
  analyseTasks();
  print("timeSize %d\n", horizonUnits);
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

Task* TimeLine::addTask(int kind, int period, float computation, FileColor rgb) {
  return addTask(kind, period, computation, Clock::fromNumber(computation, ""), rgb);
}

Task* TimeLine::addTask(int kind, int period, float computation, Time work, FileColor rgb) {
  auto task = std::make_unique<Task>(kind, period, computation, work, rgb);
  if (task->kind != Task::kPeriodic) task->budget = addBudget(work);
  tasks.push_back(std::move(task));
  return tasks.back().get();
}

Budget* TimeLine::addBudget(Time capacity) {
  print("new budget %d\n", static_cast<int>(budgets.size()));
  budgets.push_back(std::make_unique<Budget>("Budget", capacity));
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
      hyperperiod = hyperperiodWith(hyperperiod, static_cast<int>(record.first));
      if (hyperperiod > kLongestHorizon) {
        throw std::runtime_error(file.error(record.firstAt, hyperperiodTooLong(hyperperiod)));
      }
    }
    print("<%s:%.1f:%.1f:%d,%d,%d>\n", printable(record.keyword).c_str(), record.first, record.second, record.red,
                record.green, record.blue);
    Time second = Clock::fromNumber(record.second, record.secondText);
    FileColor rgb{record.red, record.green, record.blue};
    if (record.kind >= 0) {
      warnIfTransparent(file, record);
      lastTask = addTask(record.kind, static_cast<int>(record.first), record.second, second, rgb);
    } else if (record.keyword == "aperiodic") {
      addRequest(file, record, lastTask, rgb);
    }
  }
  if (tasks.empty()) {
    warn(printable(inputPath) + ": warning: the task set has no task; the chart shows only the time axis");
  }
}

// The chart draws such a colour with green 4 (Chart::colorOf); the user
// learns it at the record.
void TimeLine::warnIfTransparent(const TaskSetFile& file, const TaskSetFile::Record& record) const {
  if (!storedAsTransparent(FileColor{record.red, record.green, record.blue})) return;
  file.warnAt(record.redAt, format("the colour %d %d %d is the chart's transparent colour in 16 bits and would not "
                                   "show; it is drawn with green 4",
                                   record.red, record.green, record.blue));
}

// A request belongs to the task record read last; only a server serves it.
void TimeLine::addRequest(const TaskSetFile& file, const TaskSetFile::Record& record, Task* lastTask,
                          FileColor rgb) {
  if (!lastTask) {
    file.warnAt(record.keywordAt, "a request before any task record is ignored; expected a server record above it");
    return;
  }
  warnIfTransparent(file, record);
  lastTask->addAperiodic(Clock::fromNumber(record.first, record.firstText),
                         Clock::fromNumber(record.second, record.secondText), rgb);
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
    } else if (request.arrival >= static_cast<float>(horizonUnits)) {
      warn(TaskSetFile::located(path, request.at, "warning",
                                format("the request at %s arrives at or after the horizon %d; no server can "
                                       "serve it",
                                       TaskSetFile::shown(request.arrivalText).c_str(), horizonUnits)));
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

PeriodsAndComputations TimeLine::periodsAndComputations() const {
  PeriodsAndComputations pairs;
  for (const auto& task : tasks) pairs.emplace_back(task->period, task->computation);
  return pairs;
}

// The tests' working is printed, and kept in the report, as each step is
// done, in the order the tests have always shown it.
void TimeLine::analyseTasks() {
  PeriodsAndComputations pairs = periodsAndComputations();
  analysis = Analysis{};
  testUtilisation(analysis, pairs);
  addToReport(format("Computing %.3f < %.3f\n", analysis.utilisation, analysis.bound));
  print("%s", analysis.utilisationAccepted ? kept::kUtilisationAccepted : kept::kUtilisationRejected);
  addToReport(kept::kResponseTimeHeading);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    testResponseTime(analysis, pairs, i);
    addToReport(format(kept::kResponseTimeLine, tasks[i]->period, tasks[i]->computation,
                       analysis.schedulable[i] ? "" : "NOT ", analysis.responseTimeBounds[i]));
  }
  print(analysis.responseTimeAccepted ? "Accurate: Accepted scheduling...\n" : "Accurate: Not accepted scheduling...\n");
  warnAboutServerJitter(pairs);
}

namespace {

// A response time in millionths as the shortest decimal with at least one
// decimal place: 10.0, 8.25.
std::string decimal(double units) {
  std::string text = format("%.6f", units);
  while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

}  // namespace

// The working printed stays the plain test's; the verdicts that the test
// with each deferrable server's release jitter does not share are warned
// about, naming both response times.
void TimeLine::warnAboutServerJitter(const PeriodsAndComputations& pairs) {
  std::vector<bool> deferrable;
  for (const auto& task : tasks) deferrable.push_back(task->kind == Task::kDeferrable);
  testWithServerJitter(analysis, pairs, deferrable);
  for (std::size_t i = 0; i < analysis.safeSchedulable.size(); ++i) {
    if (!analysis.schedulable[i] || analysis.safeSchedulable[i]) continue;
    const Task& task = *tasks[i];
    warn(namingSet(format("plenvar: warning: %s%d (%d, %.1f) passes the response-time test with w = %f, but a "
                          "deferrable server can run at the end of one period and again at the start of the next; "
                          "with each deferrable server taken as a task released up to its period minus its capacity "
                          "late, its response time reaches %s, beyond its period: its deadlines may be missed",
                          task.name.c_str(), static_cast<int>(i) + 1, task.period, task.computation,
                          analysis.responseTimeBounds[i], decimal(analysis.safeResponseTimes[i]).c_str())));
  }
}

void TimeLine::computeTimeSize() {
  // Kept within kLongestHorizon, the hyperperiod times a period fits: never -1.
  long long hyperperiod = 1;
  for (const auto& task : tasks) {
    hyperperiod = hyperperiodWith(hyperperiod, task->period);
    if (hyperperiod > kLongestHorizon) {
      throw std::runtime_error(printable(inputPath) + ": " + hyperperiodTooLong(hyperperiod));
    }
  }
  horizonUnits = static_cast<int>(std::max<long long>(hyperperiod, kShortestHorizon));
}

void TimeLine::checkClockReach() const {
  if (Clock::isExact() || horizonUnits <= Clock::kDriftingReach) return;
  throw std::runtime_error(format("%s: horizon %d is beyond %lld, where the single-precision clock stops advancing; "
                                  "expected at most %lld time units, or --exact-clock",
                                  printable(inputPath).c_str(), horizonUnits, Clock::kDriftingReach,
                                  Clock::kDriftingReach));
}

// Reading the limits costs system calls; a record that small is always held.
void TimeLine::checkRecordSize() const {
  long long leastBytes = Schedule::leastBytes(*this);
  if (leastBytes <= Schedule::kReserveBytes) return;
  MemoryLimit limit = MemoryLimit::ofThisProcess();
  std::string problem = Schedule::sizeProblem(horizonUnits, leastBytes, limit.bytes, limit.what);
  if (!problem.empty()) throw std::runtime_error(printable(inputPath) + ": " + problem);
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
    task.releaseJob(schedule);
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
    Budget& budget = *budgets[i];
    schedule.budgetLevel(static_cast<int>(i), budget.level, budget.jumped());
    budget.endTick();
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

void TimeLine::run() {
  Time horizon = Clock::fromUnits(horizonUnits);
  while (currentTime < horizon) {
    throwIfStopped();
    runQuietTicks(horizon);
    if (currentTime < horizon) runTick();
  }
  closeRecord();
  for (const auto& task : tasks) task->showAperiodicResponseTime(*this);
  print("Execution finished...\n");
}

// A job still open when the horizon ends missed its deadline if that lies
// within the horizon: the release of the next job, which would have found it
// unfinished, is the tick after the last. Only periodic tasks have jobs.
void TimeLine::closeRecord() {
  for (std::size_t i = 0; i < tasks.size() && i < schedule.tasks.size(); ++i) {
    const Schedule::Jobs& jobs = schedule.tasks[i].jobs;
    if (jobs.empty()) continue;
    long long releaseUnit = Clock::tickIndex(jobs.back().release) / 10;
    if (releaseUnit + tasks[i]->period <= horizonUnits) schedule.missOpenJob(static_cast<int>(i));
  }
}
