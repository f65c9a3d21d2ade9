#include "sim/Schedule.h"

#include <algorithm>
#include <cstdint>

#include "base/Format.h"
#include "model/TaskKind.h"

namespace {

// Periods that begin within the horizon: at 0, period, 2 period, ...
std::size_t releasesWithin(int horizon, int period) { return static_cast<std::size_t>(horizon / period) + 1; }

// Brings the slot that the next push_back fills into the cache, for writing.
// With many tasks a task's next job or run comes long after its last one,
// when the line it lands on has left the cache, and a write to a line that
// is not there stalls the tick loop; a request made now is answered by then.
// A line of the slot that the entry just written does not share is the line
// of the slot's last byte. Its address is worked out as an integer: GCC
// drops a prefetch of a pointer it sees going past an object.
template <typename Entry>
void prefetchNextSlot(const std::vector<Entry>& entries) {
  static_assert(sizeof(Entry) <= 64, "an entry within two 64-byte lines");
  if (entries.size() == entries.capacity()) return;
  std::uintptr_t lastByte = reinterpret_cast<std::uintptr_t>(entries.data() + entries.size()) + sizeof(Entry) - 1;
  __builtin_prefetch(reinterpret_cast<const void*>(lastByte), 1);
}

}  // namespace

// A periodic task usually runs once or twice per job (once more when a
// higher-priority release preempts it); a server once or twice per request
// and per refill. A budget changes level at most in every tick of service
// and once or twice per refill.
void Schedule::prepare(const TaskSet& set) {
  tasks.assign(set.tasks.size(), TaskRecord{});
  budgetSteps.assign(set.budgetCount, {});
  locking = Locking{};
  if (set.hasSections()) {
    locking.runs.resize(set.tasks.size());
    locking.blockingTicks.resize(set.tasks.size());
  }
  std::vector<std::size_t> jobs(tasks.size()), runs(tasks.size()), steps(budgetSteps.size());
  long long bytes = 0;
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    const TaskDefinition& task = set.tasks[i];
    std::size_t periods = releasesWithin(set.horizonUnits, task.period);
    if (!task.isServer()) {
      jobs[i] = periods;
      runs[i] = 2 * periods + 8;
    } else {
      runs[i] = 2 * (periods + task.requests.size()) + 8;
      // A budget changes at most once a tick, whatever its capacity.
      long long ticksOfPeriod = 10LL * task.period;
      Time capacity = task.work - Clock::tick();
      std::size_t ticksOfService = static_cast<std::size_t>(std::min(Clock::tickIndex(capacity), ticksOfPeriod)) + 1;
      steps[task.budget] = periods * (ticksOfService + 2) + 8;
      bytes += static_cast<long long>(steps[task.budget] * sizeof(BudgetStep));
    }
    bytes += static_cast<long long>(jobs[i] * sizeof(KeptJob) + runs[i] * sizeof(KeptRun));
  }
  if (bytes > kReserveBytes) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].jobs.kept.reserve(jobs[i]);
    tasks[i].runs.kept.reserve(runs[i]);
  }
  for (std::size_t b = 0; b < steps.size(); ++b) budgetSteps[b].reserve(steps[b]);
}

long long Schedule::leastBytes(const TaskSet& set) {
  long long bytes = 0;
  for (const TaskDefinition& task : set.tasks) {
    if (task.kind != TaskKind::kPeriodic) continue;
    bytes += static_cast<long long>(releasesWithin(set.horizonUnits, task.period) * sizeof(Job));
  }
  return bytes;
}

std::string Schedule::sizeProblem(int horizon, long long leastBytes, long long memoryLimit,
                                  const std::string& limitName) {
  if (leastBytes <= memoryLimit) return "";
  return format("horizon %d makes the schedule's record of jobs at least %lld bytes, more than the limit of %lld "
                "bytes (%s)",
                horizon, leastBytes, memoryLimit, limitName.c_str());
}

void Schedule::release(int task, Time work) {
  TaskRecord* record = recordOf(task);
  if (!record) return;
  std::vector<KeptJob>& jobs = record->jobs.kept;
  // Periods are whole time units, so two ticks in a row begin a period only
  // when the drifting clock repeats a tick index: the job starts over.
  if (record->lastStartTick == tick - 1) {
    KeptJob& job = jobs.back();
    job.restarts = static_cast<std::uint16_t>(tick - job.releaseTick);
    job.finishTick = kNoTick;
    job.metAtRelease = false;
    job.outcome = Outcome::kOpen;
  } else {
    miss(*record);
    jobs.push_back(KeptJob{static_cast<std::uint32_t>(tick), kNoTick, kNoTick, 0, Outcome::kOpen, false});
    prefetchNextSlot(jobs);
  }
  record->lastStartTick = tick;
  record->lastJobOpen = true;
  // Nothing to do: met at its release.
  if (work <= 0.0) {
    KeptJob& job = jobs.back();
    job.outcome = Outcome::kMet;
    job.finishTick = job.releaseTick;
    job.metAtRelease = true;
    record->lastJobOpen = false;
  }
}

void Schedule::meet(TaskRecord& record, long long finishTick) {
  if (!record.lastJobOpen) return;
  KeptJob& job = record.jobs.kept.back();
  job.outcome = Outcome::kMet;
  job.finishTick = static_cast<std::uint32_t>(finishTick);
  job.metAtRelease = false;
  record.lastJobOpen = false;
}

void Schedule::missOpenJob(int task) {
  if (TaskRecord* record = recordOf(task)) miss(*record);
}

void Schedule::miss(TaskRecord& record) {
  if (!record.lastJobOpen) return;
  KeptJob& late = record.jobs.kept.back();
  late.outcome = Outcome::kMissed;
  late.deadlineTick = static_cast<std::uint32_t>(tick);
  record.lastJobOpen = false;
}

void Schedule::startRun(TaskRecord& record, int request) {
  record.runs.kept.push_back(KeptRun{static_cast<std::uint32_t>(tick), static_cast<std::uint32_t>(tick + 1), request});
  prefetchNextSlot(record.runs.kept);
  record.lastRunEnd = tick + 1;
  record.lastRunRequest = request;
}

// The clocks are those of the ticks: a job's finish is the clock after its
// finishing tick, its release and deadline those during theirs.
Schedule::Job Schedule::KeptJob::read() const {
  Job job{releaseTick, Clock::atTick(releaseTick), static_cast<long long>(releaseTick) + restarts};
  job.outcome = outcome;
  if (finishTick != kNoTick) {
    job.finishTick = finishTick;
    job.finish = metAtRelease ? job.release : Clock::atTick(static_cast<long long>(finishTick) + 1);
  }
  if (deadlineTick != kNoTick) {
    job.deadlineTick = deadlineTick;
    job.deadline = Clock::atTick(deadlineTick);
  }
  return job;
}

Schedule::Run Schedule::KeptRun::read() const {
  return Run{startTick, endTick, Clock::atTick(startTick), Clock::atTick(endTick), request};
}
