/*
 * Builds the JSON schedule report from a TimeLine after its run. scheduleJson writes the header
 * and the test results, then one object per task from taskJson. Each task object gathers that
 * task's jobs, runs and aperiodic requests and, for a server, its budget steps. Times appear in
 * units through Clock::toUnits beside their tick numbers. Anything not reached or not recorded
 * becomes null rather than a negative number.
 */
#include "JsonReport.h"

#include <algorithm>
#include <cstdio>

#include "TimeLine.h"

using nlohmann::json;

namespace {

const char* kindName(int kind) {
  switch (kind) {
    case Task::kPeriodic: return "periodic";
    case Task::kSimpleSporadic: return "simple_sporadic_server";
    case Task::kDeferrable: return "deferrable_server";
    // Uses the same spelling, pooling_server, that the fuzz harness accepts as a task keyword.
    case Task::kPolling: return "pooling_server";
    default: return "unknown";
  }
}

// "#rrggbb"; a component outside 0 to 255 is written as its nearest bound.
std::string colorHex(const FileColor& rgb) {
  char text[8];
  // Clamping keeps each component to two hex digits, so the text always fits eight bytes: red 300,
  // green -5, blue 16 give #ff0010.
  auto component = [](int value) { return std::clamp(value, 0, 255); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", component(rgb.red), component(rgb.green), component(rgb.blue));
  return text;
}

// A time of the simulation in time units: on the drifting clock the value it
// holds, a float widened, on the exact clock the exact decimal.
double units(Time time) { return Clock::toUnits(time); }

// A recorded time, or null when it was not recorded (negative).
json recorded(Time time) { return time < 0.0 ? json(nullptr) : json(units(time)); }

const char* outcomeName(Schedule::Outcome outcome) {
  switch (outcome) {
    case Schedule::Outcome::kMet: return "met";
    case Schedule::Outcome::kMissed: return "missed";
    case Schedule::Outcome::kOpen: return "open";
  }
  // Reached only for a value outside the three outcomes, and answers as kOpen does.
  return "open";
}

json jobJson(const Schedule::Job& job) {
  // Release is always given; finish and response time are given only for met jobs, and the
  // deadline only for missed ones.
  bool finished = job.outcome == Schedule::Outcome::kMet;
  bool missed = job.outcome == Schedule::Outcome::kMissed;
  double release = units(job.release);
  double finish = units(job.finish);
  return {{"releaseTick", job.releaseTick},
          {"release", release},
          {"finishTick", finished ? json(job.finishTick) : json(nullptr)},
          {"finish", finished ? json(finish) : json(nullptr)},
          {"responseTime", finished ? json(finish - release) : json(nullptr)},
          {"deadlineTick", missed ? json(job.deadlineTick) : json(nullptr)},
          {"deadline", missed ? json(units(job.deadline)) : json(nullptr)},
          {"outcome", outcomeName(job.outcome)}};
}

// Counts by outcome and the worst response time over the met jobs.
json summaryJson(const Schedule::Jobs& jobs) {
  std::size_t counts[3] = {};
  json worst = nullptr;
  for (const Schedule::Job& job : jobs) {
    // Indexing by the enum value relies on the three outcomes being numbered 0 to 2.
    ++counts[static_cast<int>(job.outcome)];
    if (job.outcome != Schedule::Outcome::kMet) continue;
    // Both sides are converted to units before subtracting, as in jobJson, so worst equals the
    // largest responseTime listed among the jobs.
    double responseTime = units(job.finish) - units(job.release);
    // The first met job sets worst, and later ones replace it only when strictly larger; with no
    // met job it stays null.
    if (worst.is_null() || responseTime > worst.get<double>()) worst = responseTime;
  }
  return {{"jobs", jobs.size()},
          {"met", counts[static_cast<int>(Schedule::Outcome::kMet)]},
          {"missed", counts[static_cast<int>(Schedule::Outcome::kMissed)]},
          {"open", counts[static_cast<int>(Schedule::Outcome::kOpen)]},
          {"worstResponseTime", worst}};
}

json runJson(const Schedule::Run& run) {
  return {{"startTick", run.startTick},
          {"endTick", run.endTick},
          {"start", units(run.start)},
          {"end", units(run.end)},
          {"request", run.request < 0 ? json(nullptr) : json(run.request)}};
}

const char* requestOutcome(const Aperiodic& request) {
  // A request is served once finish is recorded, open when only start is, and unserved when
  // neither is.
  if (request.finish >= 0.0) return "served";
  return request.start >= 0.0 ? "open" : "unserved";
}

json requestJson(const Aperiodic& request) {
  bool finished = request.finish >= 0.0;
  bool started = request.start >= 0.0;
  return {{"arrival", units(request.arrival)},
          {"execution", units(request.execution)},
          {"accepted", recorded(request.accepted)},
          {"start", recorded(request.start)},
          {"finish", recorded(request.finish)},
          {"responseTime", finished ? json(units(request.finish) - units(request.arrival)) : json(nullptr)},
          {"sinceStart", finished && started ? json(units(request.finish) - units(request.start)) : json(nullptr)},
          {"outcome", requestOutcome(request)},
          {"color", colorHex(request.rgb)}};
}

json budgetJson(const Budget& budget, const std::vector<Schedule::BudgetStep>& steps) {
  json stepsJson = json::array();
  for (const Schedule::BudgetStep& step : steps) stepsJson.push_back({{"tick", step.tick}, {"level", units(step.level)}});
  return {{"capacity", units(budget.capacity)}, {"steps", stepsJson}};
}

// The budget steps of a server's budget; the budgets are kept in file order.
const std::vector<Schedule::BudgetStep>* stepsOf(const TimeLine& timeLine, const Budget* budget) {
  // Matches budgets by address. Bounding by both vectors means a budget with no recorded steps
  // yields null, which taskJson turns into an empty steps list.
  for (std::size_t b = 0; b < timeLine.budgets.size() && b < timeLine.schedule.budgetSteps.size(); ++b) {
    if (timeLine.budgets[b].get() == budget) return &timeLine.schedule.budgetSteps[b];
  }
  return nullptr;
}

json taskJson(const TimeLine& timeLine, std::size_t i) {
  const Task& task = *timeLine.tasks[i];
  // A task without a schedule record gets this empty one, so its jobs and runs come out as empty
  // arrays.
  static const Schedule::TaskRecord kNothing;
  const Schedule::TaskRecord& record = i < timeLine.schedule.tasks.size() ? timeLine.schedule.tasks[i] : kNothing;
  const Analysis& analysis = timeLine.analysis;
  json jobs = json::array();
  for (const Schedule::Job& job : record.jobs) jobs.push_back(jobJson(job));
  json runs = json::array();
  for (const Schedule::Run& run : record.runs) runs.push_back(runJson(run));
  json requests = json::array();
  for (const auto& request : task.aperiodics) requests.push_back(requestJson(*request));
  // Tasks beyond the analysis results get null for their bound and their schedulability.
  bool analysed = i < analysis.responseTimeBounds.size();
  // The name is the task's name followed by its priority: name T with priority 2 gives T2.
  json result = {{"name", task.name + std::to_string(task.priority)},
                 {"kind", kindName(task.kind)},
                 {"priority", task.priority},
                 {"period", task.period},
                 {"computation", static_cast<double>(task.computation)},
                 {"responseTimeBound", analysed ? json(static_cast<double>(analysis.responseTimeBounds[i])) : json(nullptr)},
                 {"schedulable", analysed ? json(static_cast<bool>(analysis.schedulable[i])) : json(nullptr)},
                 {"color", colorHex(task.rgb)},
                 {"jobs", jobs},
                 {"summary", summaryJson(record.jobs)},
                 {"runs", runs},
                 {"requests", requests}};
  if (task.budget) {
    const std::vector<Schedule::BudgetStep>* steps = stepsOf(timeLine, task.budget);
    result["budget"] = budgetJson(*task.budget, steps ? *steps : std::vector<Schedule::BudgetStep>{});
  }
  return result;
}

// The base name without its directories.
std::string taskSetName(const std::string& name) { return name.substr(name.rfind('/') + 1); }

}  // namespace

json scheduleJson(const TimeLine& timeLine) {
  const Analysis& analysis = timeLine.analysis;
  json tasks = json::array();
  for (std::size_t i = 0; i < timeLine.tasks.size(); ++i) tasks.push_back(taskJson(timeLine, i));
  // taskSet drops the directories: if there is no slash, rfind returns npos, and adding 1 wraps to
  // 0, so the whole name is kept. ticks is the tick the schedule reached, and horizon is in time
  // units.
  return {{"format", "plenvar-schedule"},
          {"version", kScheduleJsonVersion},
          {"taskSet", taskSetName(timeLine.outputBase)},
          {"horizon", timeLine.timeSize},
          {"ticks", timeLine.schedule.tick},
          {"clock", Clock::isExact() ? "exact" : "drifting"},
          {"tests",
           {{"utilisation", static_cast<double>(analysis.utilisation)},
            {"bound", static_cast<double>(analysis.bound)},
            {"utilisationAccepted", analysis.utilisationAccepted},
            {"responseTimeAccepted", analysis.responseTimeAccepted}}},
          {"tasks", tasks}};
}
