#include "report/JsonReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Signals.h"
#include "model/TaskKind.h"
#include "sim/Budget.h"

namespace {

// NAME.json, or the HTML page's compact copy of it.
enum class Form { kDocument, kPage };

// "#rrggbb"; a component outside 0 to 255 is written as its nearest bound.
std::string colorHex(const FileColor& rgb) {
  char text[8];
  auto component = [](int value) { return std::clamp(value, 0, 255); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", component(rgb.red), component(rgb.green), component(rgb.blue));
  return text;
}

// A time of the simulation in time units: on the drifting clock the value it
// holds, a float widened, on the exact clock the exact decimal.
double units(Time time) { return Clock::toUnits(time); }

// A time, or null where it does not exist.
void timeOrNull(JsonStream& out, bool exists, Time time) {
  if (exists) {
    out.number(units(time));
  } else {
    out.null();
  }
}

const char* outcomeName(Schedule::Outcome outcome) {
  switch (outcome) {
    case Schedule::Outcome::kMet: return "met";
    case Schedule::Outcome::kMissed: return "missed";
    case Schedule::Outcome::kOpen: return "open";
  }
  return "open";
}

// Every object's members are written in the order of their keys, as the
// document has always had them.
// A job is due its task's relative deadline after the time unit that
// released it.
// A duration of whole ticks in time units, exact on either clock.
double tickUnits(long long ticks) { return static_cast<double>(ticks) / 10.0; }

// What a job of a set with sections went through: its blocking and its
// waits; written only for such a set.
struct JobLocking {
  const TaskSet* set = nullptr;  // null for a set without sections
  long long blockingTicks = 0;
  std::vector<const Schedule::Wait*> waits;
};

void writeWait(JsonStream& out, const TaskSet& set, const Schedule::Wait& wait) {
  out.beginObject();
  out.key("blocker");
  out.text(set.tasks[wait.blocker].prefix() + std::to_string(wait.blocker + 1));
  out.key("end");
  out.number(units(Clock::atTick(wait.endTick)));
  out.key("endTick");
  out.integer(wait.endTick);
  out.key("resource");
  out.text(set.resources[wait.resource]);
  out.key("start");
  out.number(units(Clock::atTick(wait.startTick)));
  out.key("startTick");
  out.integer(wait.startTick);
  out.endObject();
}

void writeJob(JsonStream& out, const Schedule::Job& job, int relativeDeadline, const JobLocking& locking) {
  bool finished = job.outcome == Schedule::Outcome::kMet;
  bool missed = job.outcome == Schedule::Outcome::kMissed;
  double release = units(job.release);
  double finish = units(job.finish);
  out.beginObject();
  out.key("absoluteDeadline");
  out.integer(Clock::tickIndex(job.release) / 10 + relativeDeadline);
  if (locking.set) {
    out.key("blocking");
    out.number(tickUnits(locking.blockingTicks));
  }
  out.key("deadline");
  timeOrNull(out, missed, job.deadline);
  out.key("deadlineTick");
  missed ? out.integer(job.deadlineTick) : out.null();
  out.key("finish");
  timeOrNull(out, finished, job.finish);
  out.key("finishTick");
  finished ? out.integer(job.finishTick) : out.null();
  out.key("outcome");
  out.text(outcomeName(job.outcome));
  out.key("release");
  out.number(release);
  out.key("releaseTick");
  out.integer(job.releaseTick);
  out.key("responseTime");
  finished ? out.number(finish - release) : out.null();
  if (locking.set) {
    out.key("waits");
    out.beginArray();
    for (const Schedule::Wait* wait : locking.waits) writeWait(out, *locking.set, *wait);
    out.endArray();
  }
  out.endObject();
}

// Counts by outcome and the worst response time over the met jobs.
void writeSummary(JsonStream& out, const Schedule::Jobs& jobs) {
  std::size_t counts[3] = {};
  bool anyMet = false;
  double worst = 0.0;
  for (const Schedule::Job& job : jobs) {
    ++counts[static_cast<int>(job.outcome)];
    if (job.outcome != Schedule::Outcome::kMet) continue;
    double responseTime = units(job.finish) - units(job.release);
    if (!anyMet || responseTime > worst) worst = responseTime;
    anyMet = true;
  }
  out.beginObject();
  out.key("jobs");
  out.count(jobs.size());
  out.key("met");
  out.count(counts[static_cast<int>(Schedule::Outcome::kMet)]);
  out.key("missed");
  out.count(counts[static_cast<int>(Schedule::Outcome::kMissed)]);
  out.key("open");
  out.count(counts[static_cast<int>(Schedule::Outcome::kOpen)]);
  out.key("worstResponseTime");
  anyMet ? out.number(worst) : out.null();
  out.endObject();
}

// The page's copy of a task's jobs: three whole numbers a job, the ticks
// from the last release to its release, from its release to the tick whose
// clock is its finish (0 when it finished at its release's clock; -1 unless
// met) and from its release to its missed deadline (-1 unless missed).
void writePageJobs(JsonStream& out, const Schedule::Jobs& jobs) {
  out.beginArray();
  long long last = 0;
  for (const Schedule::Job& job : jobs) {
    out.integer(job.releaseTick - last);
    last = job.releaseTick;
    if (job.outcome != Schedule::Outcome::kMet) {
      out.integer(-1);
    } else {
      out.integer(job.finish == job.release ? 0 : job.finishTick + 1 - job.releaseTick);
    }
    out.integer(job.outcome == Schedule::Outcome::kMissed ? job.deadlineTick - job.releaseTick : -1);
  }
  out.endArray();
}

// The stretches of a run with the section held and the priority run at,
// for a set with sections.
// Both are by start, so next, the first stretch not yet past, only moves on.
void writeHeld(JsonStream& out, const TaskDefinition& task, const TaskSet& set, const Schedule::Run& run,
               const std::vector<Schedule::HeldRun>& held, std::size_t& next) {
  out.key("held");
  out.beginArray();
  while (next < held.size() && held[next].endTick <= run.startTick) ++next;
  for (std::size_t at = next; at < held.size() && held[at].startTick < run.endTick; ++at) {
    const Schedule::HeldRun& part = held[at];
    out.beginObject();
    out.key("endTick");
    out.integer(std::min(part.endTick, run.endTick));
    out.key("priority");
    out.integer(part.priority + 1);
    out.key("resource");
    part.section < 0 ? out.null() : out.text(set.resources[task.sections[part.section].resource]);
    out.key("startTick");
    out.integer(std::max(part.startTick, run.startTick));
    out.endObject();
  }
  out.endArray();
}

// The page's copy of a task's runs: two whole numbers a run, the ticks from
// the end of the last run to its start and its length in ticks.
void writePageRuns(JsonStream& out, const Schedule::Runs& runs) {
  out.beginArray();
  long long last = 0;
  for (const Schedule::Run& run : runs) {
    out.integer(run.startTick - last);
    out.integer(run.endTick - run.startTick);
    last = run.endTick;
  }
  out.endArray();
}

// The page's copy of what a task of a set with sections went through, each
// a flat array of whole numbers. Its jobs' blocking in ticks, one a job.
void writePageBlocking(JsonStream& out, const Schedule& schedule, std::size_t task, std::size_t jobs) {
  out.key("blocking");
  out.beginArray();
  const std::vector<long long>& blocking = schedule.locking.blockingTicks[task];
  for (std::size_t j = 0; j < jobs; ++j) out.integer(j < blocking.size() ? blocking[j] : 0);
  out.endArray();
}

// Its held stretches, four numbers a stretch: the ticks from the end of the
// last one to its start, its length in ticks, the index of the innermost
// section held (-1 for none) and the priority run at.
void writePageHeld(JsonStream& out, const Schedule& schedule, std::size_t task) {
  out.key("held");
  out.beginArray();
  long long last = 0;
  for (const Schedule::HeldRun& held : schedule.locking.runs[task]) {
    out.integer(held.startTick - last);
    out.integer(held.endTick - held.startTick);
    out.integer(held.section);
    out.integer(held.priority + 1);
    last = held.endTick;
  }
  out.endArray();
}

// Its waits, five numbers a wait: the ticks from the start of the last one
// to its start, its length in ticks, the jobs from the last one's job to its
// job, the blocker's task index and the resource's index.
void writePageWaits(JsonStream& out, const Schedule& schedule, std::size_t task) {
  out.key("waits");
  out.beginArray();
  long long lastStart = 0;
  std::size_t lastJob = 0;
  for (const Schedule::Wait& wait : schedule.locking.waits) {
    if (wait.task != static_cast<int>(task)) continue;
    out.integer(wait.startTick - lastStart);
    out.integer(wait.endTick - wait.startTick);
    out.count(wait.job - lastJob);
    out.integer(wait.blocker);
    out.integer(wait.resource);
    lastStart = wait.startTick;
    lastJob = wait.job;
  }
  out.endArray();
}

void writeRunRequests(JsonStream& out, const Schedule::Runs& runs) {
  out.beginArray();
  for (const Schedule::Run& run : runs) out.integer(run.request);
  out.endArray();
}

void writeRun(JsonStream& out, const Schedule::Run& run, const TaskDefinition& task, const TaskSet& set,
              const std::vector<Schedule::HeldRun>* held, std::size_t& nextHeld) {
  out.beginObject();
  out.key("end");
  out.number(units(run.end));
  out.key("endTick");
  out.integer(run.endTick);
  if (held) writeHeld(out, task, set, run, *held, nextHeld);
  out.key("request");
  run.request < 0 ? out.null() : out.integer(run.request);
  out.key("start");
  out.number(units(run.start));
  out.key("startTick");
  out.integer(run.startTick);
  out.endObject();
}

const char* requestOutcome(const Schedule::Service& service) {
  if (service.finish >= 0.0) return "served";
  return service.start >= 0.0 ? "open" : "unserved";
}

void writeRequest(JsonStream& out, const Request& request, const Schedule::Service& service) {
  bool finished = service.finish >= 0.0;
  bool started = service.start >= 0.0;
  out.beginObject();
  out.key("accepted");
  timeOrNull(out, service.accepted >= 0.0, service.accepted);
  out.key("arrival");
  out.number(units(request.arrival));
  out.key("color");
  out.text(colorHex(request.rgb));
  out.key("execution");
  out.number(units(request.execution));
  out.key("finish");
  timeOrNull(out, finished, service.finish);
  out.key("outcome");
  out.text(requestOutcome(service));
  out.key("responseTime");
  finished ? out.number(units(service.finish) - units(request.arrival)) : out.null();
  out.key("sinceStart");
  finished && started ? out.number(units(service.finish) - units(service.start)) : out.null();
  out.key("start");
  timeOrNull(out, started, service.start);
  out.endObject();
}

void writeBudget(JsonStream& out, const Budget& budget, const std::vector<Schedule::BudgetStep>* steps, Form form) {
  out.beginObject();
  out.key("capacity");
  out.number(units(budget.capacity));
  out.key("steps");
  out.beginArray();
  long long last = 0;
  if (steps && form == Form::kPage) {
    // Two numbers a step: the ticks since the last step, and the level.
    for (const Schedule::BudgetStep& step : *steps) {
      out.integer(step.tick - last);
      out.number(units(step.level));
      last = step.tick;
    }
  } else if (steps) {
    for (const Schedule::BudgetStep& step : *steps) {
      out.beginObject();
      out.key("level");
      out.number(units(step.level));
      out.key("tick");
      out.integer(step.tick);
      out.endObject();
    }
  }
  out.endArray();
  out.endObject();
}

// The budget steps of a server's budget, kept by its place among the budgets.
const std::vector<Schedule::BudgetStep>* stepsOf(const Schedule& schedule, int budget) {
  return static_cast<std::size_t>(budget) < schedule.budgetSteps.size() ? &schedule.budgetSteps[budget] : nullptr;
}

// waits: the task's, by start, so by job; next, the first of a later job
// than those written, only moves on.
JobLocking jobLocking(const TaskSet& set, const Schedule& schedule, std::size_t task, std::size_t job,
                      const std::vector<const Schedule::Wait*>& waits, std::size_t& next) {
  JobLocking locking;
  if (!set.hasSections()) return locking;
  locking.set = &set;
  const std::vector<long long>& blocking = schedule.locking.blockingTicks[task];
  locking.blockingTicks = job < blocking.size() ? blocking[job] : 0;
  for (; next < waits.size() && waits[next]->job == job; ++next) locking.waits.push_back(waits[next]);
  return locking;
}

void writeSections(JsonStream& out, const TaskSet& set, const TaskDefinition& task) {
  out.key("sections");
  out.beginArray();
  for (const Section& section : task.sections) {
    out.beginObject();
    out.key("color");
    out.text(colorHex(section.rgb));
    out.key("length");
    out.number(tickUnits(section.lengthTicks));
    out.key("resource");
    out.text(set.resources[section.resource]);
    out.key("start");
    out.number(tickUnits(section.startTicks));
    out.endObject();
  }
  out.endArray();
}

void writeDeadlocks(JsonStream& out, const TaskSet& set, const Schedule& record) {
  out.key("deadlocks");
  out.beginArray();
  for (const Schedule::Deadlock& deadlock : record.locking.deadlocks) {
    out.beginObject();
    out.key("resources");
    out.beginArray();
    for (int resource : deadlock.resources) out.text(set.resources[resource]);
    out.endArray();
    out.key("tasks");
    out.beginArray();
    for (int task : deadlock.tasks) out.text(set.tasks[task].prefix() + std::to_string(task + 1));
    out.endArray();
    out.key("tick");
    out.integer(deadlock.tick);
    out.key("time");
    out.number(units(Clock::atTick(deadlock.tick)));
    out.endObject();
  }
  out.endArray();
}

void writeTask(JsonStream& out, const TaskSet& set, const Analysis& analysis, const Schedule& schedule,
               std::size_t i, Form form) {
  const TaskDefinition& task = set.tasks[i];
  static const Schedule::TaskRecord kNothing;
  const Schedule::TaskRecord& record = i < schedule.tasks.size() ? schedule.tasks[i] : kNothing;
  int priority = static_cast<int>(i) + 1;
  bool analysed = i < analysis.responseTimeBounds.size();
  bool pageLocking = form == Form::kPage && set.hasSections();
  out.beginObject();
  if (pageLocking) writePageBlocking(out, schedule, i, record.jobs.size());
  if (task.isServer()) {
    out.key("budget");
    writeBudget(out, Budget("Budget", task.work), stepsOf(schedule, task.budget), form);
  }
  out.key("color");
  out.text(colorHex(task.rgb));
  out.key("computation");
  out.number(static_cast<double>(task.computation));
  out.key("deadline");
  out.integer(task.deadline);
  if (pageLocking) writePageHeld(out, schedule, i);
  out.key("jobs");
  if (form == Form::kPage) {
    writePageJobs(out, record.jobs);
  } else {
    out.beginArray();
    std::vector<const Schedule::Wait*> waits;
    for (const Schedule::Wait& wait : schedule.locking.waits) {
      if (wait.task == static_cast<int>(i)) waits.push_back(&wait);
    }
    std::size_t nextWait = 0;
    for (std::size_t j = 0; j < record.jobs.size(); ++j) {
      writeJob(out, record.jobs[j], task.deadline, jobLocking(set, schedule, i, j, waits, nextWait));
    }
    out.endArray();
  }
  out.key("kind");
  out.text(TaskKind::jsonName(task.kind));
  out.key("name");
  out.text(task.prefix() + std::to_string(priority));
  out.key("offset");
  out.integer(task.offset);
  out.key("period");
  out.integer(task.period);
  out.key("priority");
  out.integer(priority);
  out.key("requests");
  out.beginArray();
  for (std::size_t r = 0; r < task.requests.size(); ++r) {
    writeRequest(out, task.requests[r], r < record.requests.size() ? record.requests[r] : Schedule::Service{});
  }
  out.endArray();
  out.key("responseTimeBound");
  // A task that the test with blocking finds no bound for has no response time.
  analysed && !std::isnan(analysis.responseTimeBounds[i]) ? out.number(static_cast<double>(analysis.responseTimeBounds[i]))
                                                          : out.null();
  if (form == Form::kPage && task.isServer()) {
    out.key("runRequests");
    writeRunRequests(out, record.runs);
  }
  out.key("runs");
  if (form == Form::kPage) {
    writePageRuns(out, record.runs);
  } else {
    out.beginArray();
    const std::vector<Schedule::HeldRun>* held =
        i < schedule.locking.runs.size() ? &schedule.locking.runs[i] : nullptr;
    std::size_t nextHeld = 0;
    for (const Schedule::Run& run : record.runs) writeRun(out, run, task, set, held, nextHeld);
    out.endArray();
  }
  if (i < analysis.safeSchedulable.size()) {
    out.key("safeResponseTime");
    out.number(analysis.safeResponseTimes[i]);
    out.key("safeSchedulable");
    out.boolean(analysis.safeSchedulable[i]);
  }
  out.key("schedulable");
  analysed ? out.boolean(analysis.schedulable[i]) : out.null();
  if (set.hasSections()) writeSections(out, set, task);
  out.key("summary");
  writeSummary(out, record.jobs);
  if (pageLocking) writePageWaits(out, schedule, i);
  out.endObject();
}

void writeTests(JsonStream& out, const Analysis& analysis) {
  out.beginObject();
  out.key("bound");
  out.number(static_cast<double>(analysis.bound));
  if (analysis.demandTested) {
    out.key("demandBound");
    out.number(analysis.demandBound);
  }
  out.key("density");
  out.boolean(analysis.density);
  if (analysis.demandTested) {
    out.key("firstOverload");
    analysis.overloadAt < 0 ? out.null() : out.number(analysis.overloadAt);
  }
  out.key("responseTimeAccepted");
  out.boolean(analysis.responseTimeAccepted);
  if (!analysis.safeSchedulable.empty()) {
    out.key("safeResponseTimeAccepted");
    out.boolean(std::find(analysis.safeSchedulable.begin(), analysis.safeSchedulable.end(), false) ==
                analysis.safeSchedulable.end());
  }
  out.key("utilisation");
  out.number(static_cast<double>(analysis.utilisation));
  out.key("utilisationAccepted");
  out.boolean(analysis.utilisationAccepted);
  out.endObject();
}

// The base name without its directories.
std::string taskSetName(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// The drifting clock's stretches as [firstTick, first, step] triples.
void writeClockStretches(JsonStream& out) {
  out.beginArray();
  for (const Clock::Stretch& stretch : Clock::driftingStretches()) {
    out.beginArray();
    out.integer(stretch.firstTick);
    out.number(stretch.first);
    out.number(stretch.step);
    out.endArray();
  }
  out.endArray();
}

void writeSchedule(JsonStream& out, const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                   const Schedule& record, Form form) {
  out.beginObject();
  out.key("clock");
  out.text(Clock::isExact() ? "exact" : "drifting");
  if (form == Form::kPage && !Clock::isExact()) {
    out.key("clockStretches");
    writeClockStretches(out);
  }
  if (set.hasSections()) writeDeadlocks(out, set, record);
  out.key("format");
  out.text("plenvar-schedule");
  out.key("horizon");
  out.integer(set.horizonUnits);
  out.key("policy");
  out.text(policyName(set.policy));
  if (set.hasSections()) {
    out.key("protocol");
    out.text(protocolName(set.protocol));
    out.key("resources");
    out.beginArray();
    for (const std::string& name : set.resources) out.text(name);
    out.endArray();
  }
  out.key("taskSet");
  out.text(taskSetName(outputBase));
  out.key("tasks");
  out.beginArray();
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    throwIfStopped();
    writeTask(out, set, analysis, record, i, form);
  }
  out.endArray();
  out.key("tests");
  writeTests(out, analysis);
  out.key("ticks");
  out.integer(record.tick);
  out.key("version");
  out.integer(kScheduleJsonVersion);
  out.endObject();
}

}  // namespace

void writeScheduleJson(JsonStream& out, const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record) {
  writeSchedule(out, outputBase, set, analysis, record, Form::kDocument);
}

void writeSchedulePage(JsonStream& out, const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record) {
  writeSchedule(out, outputBase, set, analysis, record, Form::kPage);
}
