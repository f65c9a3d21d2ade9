#include "sim/Simulator.h"

#include <algorithm>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/MemoryLimit.h"
#include "base/Signals.h"

namespace {

// Quiet ticks from the clock and the running job's work done (see
// Simulator::runQuietTicks): how many, whether the job is done in the last,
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

void Simulator::checkClockReach(const TaskSet& set) {
  if (Clock::isExact() || set.horizonUnits <= Clock::kDriftingReach) return;
  throw std::runtime_error(format("%s: horizon %d is beyond %lld, where the single-precision clock stops advancing; "
                                  "expected at most %lld time units, or --exact-clock",
                                  printable(set.path).c_str(), set.horizonUnits, Clock::kDriftingReach,
                                  Clock::kDriftingReach));
}

// Reading the limits costs system calls; a record that small is always held.
void Simulator::checkRecordSize(const TaskSet& set) {
  long long leastBytes = Schedule::leastBytes(set);
  if (leastBytes <= Schedule::kReserveBytes) return;
  MemoryLimit limit = MemoryLimit::ofThisProcess();
  std::string problem = Schedule::sizeProblem(set.horizonUnits, leastBytes, limit.bytes, limit.what);
  if (!problem.empty()) throw std::runtime_error(printable(set.path) + ": " + problem);
}

Simulator::Simulator(const TaskSet& set, const Transcript& transcript)
    : transcript(transcript), horizonUnits(set.horizonUnits), earliestDeadlineFirst(set.policy == Policy::kEdf) {
  makeTasks(set);
  schedule.prepare(set);
  if (set.hasSections()) arbiter = std::make_unique<ResourceArbiter>(set);
}

void Simulator::makeTasks(const TaskSet& set) {
  budgets.resize(set.budgetCount);
  pendingPeriodic.resize(static_cast<int>(set.tasks.size()));
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    throwIfStopped();
    const TaskDefinition& definition = set.tasks[i];
    tasks.push_back(std::make_unique<Task>(definition, static_cast<int>(i)));
    Task& task = *tasks.back();
    byIndex.push_back(&task);
    int position = static_cast<int>(i);
    task.priority = position + 1;
    // The first tick's lowerTaskWillRun sees the tasks as built: with work.
    if (task.work > task.executed) lastPendingBefore = position;
    if (definition.isServer()) {
      budgets[definition.budget] = std::make_unique<Budget>("Budget", definition.work);
      task.budget = budgets[definition.budget].get();
      serverPositions.push_back(position);
    } else {
      releases.add(position, task.period, definition.offset);
      if (definition.deadline < definition.period) {
        deadlines.add(position, task.period, definition.offset + definition.deadline);
      }
    }
  }
}

void Simulator::beginTick() {
  firstRunning = INT_MAX;
  lastRunningNow = -1;
  lastPendingNow = -1;
  long long unit = unitStartingNow();
  if (unit == kNoUnit) return;
  for (int index : releases.dueAt(unit)) {
    Task& task = *byIndex[index];
    task.releaseJob(schedule);
    pendingPeriodic.set(task.priority - 1, task.work > task.executed);
  }
  for (int index : deadlines.dueAt(unit)) schedule.missOpenJob(index);
}

void Simulator::runDeadlineTick() {
  beginTick();
  if (unitNow != kNoUnit) {
    // The jobs just released are due their deadline from now; dueAt gives
    // this unit's releases again.
    for (int index : releases.dueAt(unitNow)) byIndex[index]->deadlineUnit = unitNow + byIndex[index]->deadline;
    orderByDeadline();
  }
  for (int position = 0; position < static_cast<int>(tasks.size()); ++position) stepTask(position);
  endTick();
}

void Simulator::runResourceTick() {
  beginTick();
  if (unitNow != kNoUnit) {
    for (int index : releases.dueAt(unitNow)) {
      arbiter->releaseJob(index);
      byIndex[index]->deadlineUnit = unitNow + byIndex[index]->deadline;
    }
    if (earliestDeadlineFirst) orderByDeadline();
  }
  ResourceArbiter::Choice choice = arbiter->choose(byIndex, schedule.tick, schedule);
  std::size_t server = 0;
  while (server < serverPositions.size() && serverPositions[server] < choice.priority) {
    stepTask(serverPositions[server++]);
  }
  bool serverAhead = firstRunning != INT_MAX;
  for (Task* task : byIndex) {
    if (task->kind == Task::kPeriodic) task->running = false;
  }
  if (choice.task >= 0 && !serverAhead) runChosenJob(choice);
  while (server < serverPositions.size()) stepTask(serverPositions[server++]);
  endTick();
}

void Simulator::runChosenJob(const ResourceArbiter::Choice& choice) {
  Task& task = *byIndex[choice.task];
  int position = task.priority - 1;
  task.running = true;
  task.executed = Clock::afterTick(task.executed);
  bool jobDone = task.executed >= task.work;
  schedule.ranPeriodic(task.index, jobDone);
  arbiter->ran(choice, jobDone, schedule.tick, schedule);
  arbiter->countBlocking(byIndex, position, schedule);
  pendingPeriodic.set(position, !jobDone);
  firstRunning = std::min(firstRunning, choice.priority);
  lastRunningNow = std::max(lastRunningNow, position);
}

// The last positions of a running and of a pending task are taken as the
// tasks stand now, after this unit's releases.
void Simulator::orderByDeadline() {
  for (Task* task : byIndex) {
    if (task->server) task->deadlineUnit = (unitNow / task->period + 1) * task->period;
  }
  std::sort(tasks.begin(), tasks.end(), [](const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b) {
    return a->deadlineUnit != b->deadlineUnit ? a->deadlineUnit < b->deadlineUnit : a->index < b->index;
  });
  serverPositions.clear();
  lastRunningBefore = -1;
  lastPendingBefore = -1;
  for (int position = 0; position < static_cast<int>(tasks.size()); ++position) {
    Task& task = *tasks[position];
    task.priority = position + 1;
    bool pending = task.work > task.executed;
    if (task.kind == Task::kPeriodic) {
      pendingPeriodic.set(position, pending);
    } else {
      serverPositions.push_back(position);
    }
    if (task.running) lastRunningBefore = position;
    if (pending) lastPendingBefore = position;
  }
}

void Simulator::stepBusyTasks() {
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

void Simulator::endTick() {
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
void Simulator::runQuietTicks(Time horizon) {
  if (!serverPositions.empty()) return;
  int running = lastRunningBefore;
  if (running != pendingPeriodic.first()) return;
  Task* task = running >= 0 ? tasks[running].get() : nullptr;
  if (task && (task->kind != Task::kPeriodic || !task->running)) return;
  Time executed = task ? task->executed : 0.0;
  long long releaseUnit = std::min(releases.firstUnitWithReleases(), deadlines.firstUnitWithReleases());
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

void Simulator::run() {
  Time horizon = Clock::fromUnits(horizonUnits);
  while (arbiter && currentTime < horizon) {
    throwIfStopped();
    runResourceTick();
  }
  while (currentTime < horizon) {
    throwIfStopped();
    if (earliestDeadlineFirst) {
      runDeadlineTick();
      continue;
    }
    runQuietTicks(horizon);
    if (currentTime < horizon) runTick();
  }
  closeRecord();
  for (const Task* task : byIndex) task->showResponseTimes(*this);
  transcript.print("Execution finished...\n");
}

// A job still open when the horizon ends missed its deadline if that lies
// within the horizon: the release of the next job, or its deadline, which
// would have found it unfinished, is the tick after the last. Only periodic
// tasks have jobs.
void Simulator::closeRecord() {
  for (std::size_t i = 0; i < byIndex.size() && i < schedule.tasks.size(); ++i) {
    const Schedule::Jobs& jobs = schedule.tasks[i].jobs;
    if (jobs.empty()) continue;
    long long releaseUnit = Clock::tickIndex(jobs.back().release) / 10;
    if (releaseUnit + byIndex[i]->deadline <= horizonUnits) schedule.missOpenJob(static_cast<int>(i));
  }
  for (std::size_t i = 0; i < byIndex.size() && i < schedule.tasks.size(); ++i) {
    schedule.tasks[i].requests = byIndex[i]->served;
  }
}
