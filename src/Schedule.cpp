#include "Schedule.h"

#include "TimeLine.h"

namespace {

// Periods that begin within the horizon: at 0, period, 2 period, ...
std::size_t releasesWithin(int horizon, int period) { return static_cast<std::size_t>(horizon / period) + 1; }

}  // namespace

// A periodic task usually runs once or twice per job (once more when a
// higher-priority release preempts it); a server once or twice per request
// and per refill. A budget changes level at most in every tick of service
// and once or twice per refill.
void Schedule::prepare(const TimeLine& timeLine) {
  tasks.assign(timeLine.tasks.size(), TaskRecord{});
  budgetSteps.assign(timeLine.budgets.size(), {});
  for (std::size_t i = 0; i < timeLine.tasks.size(); ++i) {
    const Task& task = *timeLine.tasks[i];
    std::size_t periods = releasesWithin(timeLine.timeSize, task.period);
    if (task.kind == Task::kPeriodic) {
      tasks[i].jobs.reserve(periods);
      tasks[i].runs.reserve(2 * periods + 8);
      continue;
    }
    tasks[i].runs.reserve(2 * (periods + task.aperiodics.size()) + 8);
    for (std::size_t b = 0; b < timeLine.budgets.size(); ++b) {
      if (timeLine.budgets[b].get() != task.budget) continue;
      std::size_t ticksOfService = static_cast<std::size_t>(Clock::tickIndex(task.budget->capacity)) + 1;
      budgetSteps[b].reserve(periods * (ticksOfService + 2) + 8);
    }
  }
}

void Schedule::release(int task, Time work) {
  TaskRecord* record = recordOf(task);
  if (!record) return;
  std::vector<Job>& jobs = record->jobs;
  // Periods are whole time units, so two ticks in a row begin a period only
  // when the drifting clock repeats a tick index: the job starts over.
  bool startsOver = !jobs.empty() && jobs.back().startTick == tick - 1;
  if (startsOver) {
    Job& job = jobs.back();
    job.startTick = tick;
    job.finishTick = -1;
    job.outcome = Outcome::kOpen;
  } else {
    if (!jobs.empty() && jobs.back().outcome == Outcome::kOpen) {
      Job& late = jobs.back();
      late.outcome = Outcome::kMissed;
      late.deadlineTick = tick;
      late.deadline = tickClock;
    }
    jobs.push_back(Job{tick, tickClock, tick});
  }
  // Nothing to do: met at its release.
  if (work <= 0.0) {
    Job& job = jobs.back();
    job.outcome = Outcome::kMet;
    job.finishTick = job.releaseTick;
    job.finish = job.release;
  }
}

void Schedule::meet(TaskRecord& record) {
  if (record.jobs.empty() || record.jobs.back().outcome != Outcome::kOpen) return;
  Job& job = record.jobs.back();
  job.outcome = Outcome::kMet;
  job.finishTick = tick;
  job.finish = clockAfter;
}

void Schedule::startRun(TaskRecord& record, int request) {
  record.runs.push_back(Run{tick, tick + 1, tickClock, clockAfter, request});
}
