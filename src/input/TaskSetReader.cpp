/*
 * Builds a TaskSet in one pass over a task-set file. Each record is echoed to the transcript, then
 * dispatched by its kind: a task, a request on the task read last, or a locked section on the
 * periodic task read last. The state shared across the pass is the set itself, whose last task
 * receives the records below it, plus the server requests kept for a later check. After the pass
 * the tasks are reordered and listed, the horizon is derived from every period and offset, and
 * only then are request arrivals compared against that horizon.
 */
#include "input/TaskSetReader.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"
#include "base/SortByExchange.h"
#include "model/Hyperperiod.h"
#include "model/TaskKind.h"

namespace {

const int kPixelsPerUnit = 10;  // the chart's columns per time unit
// The horizon never drops below this. For example, a hyperperiod of 20 with no offsets still gives
// a chart 100 time units wide.
const int kShortestHorizon = 100;

std::string hyperperiodTooLong(long long hyperperiod) {
  return format("the hyperperiod of the periods reaches %lld time units, a chart %lld pixels wide; expected at most "
                "%lld time units, so that the chart's width fits an int",
                hyperperiod, hyperperiod * kPixelsPerUnit, TaskSetReader::kLongestHorizon);
}

}  // namespace

// Both entry points build a fresh reader, so no state carries over from one file to the next.
TaskSet TaskSetReader::read(const std::string& path, const Transcript& transcript, Policy policy) {
  TaskSetFile file(path);
  return TaskSetReader(path, transcript, policy).readFrom(file);
}

TaskSet TaskSetReader::readText(const std::string& path, const std::string& text, const Transcript& transcript,
                                Policy policy) {
  TaskSetFile file = TaskSetFile::ofText(path, text);
  return TaskSetReader(path, transcript, policy).readFrom(file);
}

TaskSetReader::TaskSetReader(const std::string& path, const Transcript& transcript, Policy policy)
    : transcript(transcript) {
  set.path = path;
  set.policy = policy;
}

TaskSet TaskSetReader::readFrom(TaskSetFile& file) {
  readRecords(file);
  orderTasks();
  throwIfStopped();
  findHorizon();
  warnAboutRequestTimes();
  return std::move(set);
}

void TaskSetReader::readRecords(TaskSetFile& file) {
  // This running value exists only to refuse an oversized set early, at the period that pushes it
  // past the limit; findHorizon computes it again from the ordered tasks.
  long long hyperperiod = 1;
  TaskSetFile::Record record;
  while (file.next(record)) {
    throwIfStopped();
    // A record with a non-negative kind is a task record, and its first number is its period.
    if (record.kind >= 0) {
      // Refused at the record that makes it too long, before anything is simulated.
      hyperperiod = hyperperiodWith(hyperperiod, static_cast<int>(record.first));
      if (hyperperiod > kLongestHorizon) {
        throw std::runtime_error(file.error(record.firstAt, hyperperiodTooLong(hyperperiod)));
      }
    }
    // The echo comes before dispatch, so a record that addSection refuses still appears on the
    // transcript. A keyword other than a task, "aperiodic" or "section" is echoed and otherwise
    // ignored.
    transcript.print("<%s:%.1f:%.1f:%d,%d,%d%s>\n", printable(record.keyword).c_str(), record.first, record.second,
                     record.red, record.green, record.blue, record.attributes.c_str());
    if (record.kind >= 0) {
      addTask(file, record);
    } else if (record.keyword == "aperiodic") {
      addRequest(file, record);
    } else if (record.keyword == "section") {
      addSection(file, record);
    }
  }
  // An empty set is only a warning: reading goes on, and the horizon falls back to
  // kShortestHorizon.
  if (set.tasks.empty()) {
    warn(printable(set.path) + ": warning: the task set has no task; the chart shows only the time axis");
  }
}

void TaskSetReader::addTask(const TaskSetFile& file, const TaskSetFile::Record& record) {
  warnIfTransparent(file, record);
  TaskDefinition task;
  task.kind = record.kind;
  task.period = static_cast<int>(record.first);
  task.computation = record.second;
  task.work = Clock::fromNumber(record.second, record.secondText);
  task.rgb = FileColor{record.red, record.green, record.blue};
  // A deadline of 0 or less means none was written, so the period stands in. For example, period
  // 10 with no deadline gives deadline 10, while deadline 8 sets hasDeadlines.
  task.deadline = record.deadline > 0 ? record.deadline : task.period;
  task.deadlineGiven = record.deadline > 0;
  // A negative offset counts as 0 and so does not set hasOffsets.
  task.offset = std::max(record.offset, 0);
  set.hasDeadlines = set.hasDeadlines || task.deadline < task.period;
  set.hasOffsets = set.hasOffsets || task.offset > 0;
  // Each task that is not periodic gets the next budget number in file order, before orderTasks
  // moves it.
  if (task.kind != TaskKind::kPeriodic) {
    transcript.print("new budget %d\n", set.budgetCount);
    task.budget = set.budgetCount++;
  }
  set.tasks.push_back(std::move(task));
}

// The chart draws such a colour with green 4 (Chart::colorOf); the user
// learns it at the record.
void TaskSetReader::warnIfTransparent(const TaskSetFile& file, const TaskSetFile::Record& record) const {
  if (!storedAsTransparent(FileColor{record.red, record.green, record.blue})) return;
  file.warnAt(record.redAt, format("the colour %d %d %d is the chart's transparent colour in 16 bits and would not "
                                   "show; it is drawn with green 4",
                                   record.red, record.green, record.blue));
}

// A request belongs to the task record read last; only a server serves it.
void TaskSetReader::addRequest(const TaskSetFile& file, const TaskSetFile::Record& record) {
  // Unlike a misplaced section, a request with no task above it is only a warning, and it is not
  // stored anywhere.
  if (set.tasks.empty()) {
    file.warnAt(record.keywordAt, "a request before any task record is ignored; expected a server record above it");
    return;
  }
  warnIfTransparent(file, record);
  TaskDefinition& task = set.tasks.back();
  task.requests.push_back(Request{Clock::fromNumber(record.first, record.firstText),
                                  Clock::fromNumber(record.second, record.secondText),
                                  FileColor{record.red, record.green, record.blue}});
  // The request is already stored on a periodic task, so the chart still draws it. Only requests
  // under a server are kept for the horizon warnings.
  if (!task.isServer()) {
    file.warnAt(record.keywordAt,
                "a request after a periodic task is drawn on its row but never served; expected a server record "
                "above it");
    return;
  }
  serverRequests.push_back({record.firstAt, record.firstText, record.first});
}

// A section belongs to the periodic task read last; it must lie within the
// job's computation and either hold or avoid each section written before it.
void TaskSetReader::addSection(const TaskSetFile& file, const TaskSetFile::Record& record) {
  if (set.tasks.empty() || set.tasks.back().isServer()) {
    std::string above = set.tasks.empty() ? "no task" : TaskSetFile::quoted(TaskKind::jsonName(set.tasks.back().kind));
    throw std::runtime_error(file.error(record.keywordAt, format("a section under %s; expected a periodic task record "
                                                                 "above it, as only periodic jobs lock resources",
                                                                 above.c_str())));
  }
  TaskDefinition& task = set.tasks.back();
  Section section;
  // Times are held in tenths, rounded half away from zero, so 1.25 becomes 13 ticks. A computation
  // of 1.5 gives 15 ticks, and any section ending past tick 15 is refused.
  section.startTicks = static_cast<int>(std::lround(record.first * 10.0));
  section.lengthTicks = static_cast<int>(std::lround(record.second * 10.0));
  section.rgb = FileColor{record.red, record.green, record.blue};
  section.resource = resourceIndex(record.resource);
  if (section.endTicks() > std::lround(task.computation * 10.0)) {
    throw std::runtime_error(file.error(record.firstAt, format("the section from %s ends at %s, past the computation "
                                                               "time %.1f of its task; expected it within the job",
                                                               ticksText(section.startTicks).c_str(),
                                                               ticksText(section.endTicks()).c_str(),
                                                               task.computation)));
  }
  // Every section already on the task is checked before this one is inserted, so the list stays
  // free of crossings and of nested sections that lock the same resource.
  for (const Section& other : task.sections) refuseOverlap(file, record, section, other);
  warnIfTransparent(file, record);
  // The insertion point is the first section that starts later, or that starts at the same tick
  // but is shorter. Sections stay ordered by start, and at an equal start the outer one comes
  // first: with lengths 5 and 2 at tick 0, a new length-3 section goes between them.
  auto after = std::find_if(task.sections.begin(), task.sections.end(), [&](const Section& other) {
    return other.startTicks > section.startTicks ||
           (other.startTicks == section.startTicks && other.lengthTicks < section.lengthTicks);
  });
  task.sections.insert(after, section);
}

// Two sections of a job that overlap must nest, and a nested one must lock
// another resource than those around it: the job would wait for itself.
void TaskSetReader::refuseOverlap(const TaskSetFile& file, const TaskSetFile::Record& record, const Section& section,
                                  const Section& other) const {
  // Intervals are half-open, so a section ending at tick 12 and one starting at tick 12 do not
  // overlap.
  bool overlap = section.startTicks < other.endTicks() && other.startTicks < section.endTicks();
  if (!overlap) return;
  std::string others = format("the section of %s from %s to %s", set.resources[other.resource].c_str(),
                              ticksText(other.startTicks).c_str(), ticksText(other.endTicks()).c_str());
  if (!section.contains(other) && !other.contains(section)) {
    throw std::runtime_error(file.error(record.firstAt, format("this section crosses %s; expected sections that "
                                                               "nest or do not overlap",
                                                               others.c_str())));
  }
  if (section.resource == other.resource) {
    throw std::runtime_error(file.error(record.resourceAt, format("this section and %s both lock %s; expected a "
                                                                  "nested section to lock another resource",
                                                                  others.c_str(), record.resource.c_str())));
  }
}

int TaskSetReader::resourceIndex(const std::string& name) {
  // Resources are numbered in order of first appearance, with a linear search over the names.
  auto found = std::find(set.resources.begin(), set.resources.end(), name);
  if (found != set.resources.end()) return static_cast<int>(found - set.resources.begin());
  set.resources.push_back(name);
  return static_cast<int>(set.resources.size()) - 1;
}

// For example, 25 ticks gives "2.5".
std::string TaskSetReader::ticksText(int ticks) { return format("%d.%d", ticks / 10, ticks % 10); }

void TaskSetReader::orderTasks() {
  set.orderTasks();
  // After set.orderTasks the index printed is the task's place in the new order. Requests are
  // sorted by arrival here, after the whole file has been read.
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    TaskDefinition& task = set.tasks[i];
    sortByExchange(task.requests, [](const Request& request) { return request.arrival; });
    std::string attributes = task.deadlineGiven ? format(" deadline %d", task.deadline) : "";
    if (task.offset > 0) attributes += format(" offset %d", task.offset);
    transcript.print("%s%d (%d, %.1f)%s\n", task.prefix(), static_cast<int>(i), task.period, task.computation,
                     attributes.c_str());
  }
  transcript.print("Finish order...\n");
}

void TaskSetReader::findHorizon() {
  // Kept within kLongestHorizon, the hyperperiod times a period fits: never -1.
  long long hyperperiod = 1;
  // These errors name only the file, because no single record is to blame once the tasks are
  // reordered.
  for (const TaskDefinition& task : set.tasks) {
    hyperperiod = hyperperiodWith(hyperperiod, task.period);
    if (hyperperiod > kLongestHorizon) {
      throw std::runtime_error(printable(set.path) + ": " + hyperperiodTooLong(hyperperiod));
    }
  }
  // With offsets the schedule repeats from the largest offset plus one
  // hyperperiod on: two hyperperiods past it show the repetition.
  long long horizon = hyperperiod;
  if (set.hasOffsets) {
    int largestOffset = 0;
    for (const TaskDefinition& task : set.tasks) largestOffset = std::max(largestOffset, task.offset);
    horizon = largestOffset + 2 * hyperperiod;
    if (horizon > kLongestHorizon) {
      throw std::runtime_error(printable(set.path) + ": " +
                               format("the largest offset %d plus two hyperperiods of %lld reaches %lld time units; "
                                      "expected at most %lld time units, so that the chart's width fits an int",
                                      largestOffset, hyperperiod, horizon, kLongestHorizon));
    }
  }
  // Either bound keeps the value within an int, so the cast does not truncate.
  set.horizonUnits = static_cast<int>(std::max<long long>(horizon, kShortestHorizon));
}

void TaskSetReader::warnAboutRequestTimes() const {
  for (const RequestSource& request : serverRequests) {
    // An early arrival is warned about and kept. The comparison with the horizon is in float, so
    // with a horizon of 100 an arrival of 100.0 is warned about and 99.9 is not.
    if (request.arrival < 0.0f) {
      warn(TaskSetFile::located(set.path, request.at, "warning",
                                format("the request at %s arrives before 0, off the chart; its server takes it "
                                       "at 0",
                                       TaskSetFile::shown(request.arrivalText).c_str())));
    } else if (request.arrival >= static_cast<float>(set.horizonUnits)) {
      warn(TaskSetFile::located(set.path, request.at, "warning",
                                format("the request at %s arrives at or after the horizon %d; no server can "
                                       "serve it",
                                       TaskSetFile::shown(request.arrivalText).c_str(), set.horizonUnits)));
    }
  }
}
