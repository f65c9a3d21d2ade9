#include "analysis/Analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/KeptTexts.h"
#include "analysis/Blocking.h"
#include "analysis/DemandTest.h"
#include "base/Signals.h"
#include "model/Clock.h"
#include "model/TaskKind.h"

float totalUtilisation(const PeriodsAndComputations& tasks) {
  float utilisation = 0.0f;
  for (const auto& [period, computation] : tasks) {
    utilisation = static_cast<float>(utilisation + static_cast<double>(computation) / period);
  }
  return utilisation;
}

float responseTimeBound(const PeriodsAndComputations& tasks, std::size_t i) {
  const auto& [period, computation] = tasks[i];
  float w = computation;
  float previous;
  do {
    throwIfStopped();
    previous = w;
    w = computation;
    for (std::size_t j = 0; j < i; ++j) {
      const auto& [higherPeriod, higherComputation] = tasks[j];
      w = static_cast<float>(w + higherComputation * std::ceil(static_cast<double>(previous) / higherPeriod));
    }
  } while (w != previous && !(w > period));
  return w;
}

namespace {

const long long kMillion = 1000000;

// The computation times of task i and the tasks ahead of it as the decimals
// written, in whole millionths, in their order; one beyond limit counts as
// limit + 1, which passes any demand that matters.
std::vector<long long> computationMillionths(const PeriodsAndComputations& tasks, std::size_t i, long long limit) {
  std::vector<long long> millionths;
  for (std::size_t j = 0; j <= i; ++j) {
    double value = Clock::decimalMillionths(tasks[j].second);
    millionths.push_back(value > limit ? limit + 1 : static_cast<long long>(value));
  }
  return millionths;
}

// What task i (the last of computations) and the tasks ahead of it demand of
// the processor within t millionths of their common release, each task ahead
// released up to its jitter (millionths; none when jitters is empty) late, or
// limit + 1 when that passes limit.
long long demandWithin(const PeriodsAndComputations& tasks, const std::vector<long long>& computations,
                       const std::vector<long long>& jitters, long long t, long long limit) {
  std::size_t i = computations.size() - 1;
  long long demand = computations[i];
  for (std::size_t j = 0; j < i && demand <= limit; ++j) {
    long long period = tasks[j].first * kMillion;
    long long jitter = jitters.empty() ? 0 : jitters[j];
    long long releases = (t + jitter + period - 1) / period;
    if (computations[j] > 0 && releases > (limit - demand) / computations[j]) return limit + 1;
    demand += computations[j] * releases;
  }
  return std::min(demand, limit + 1);
}

}  // namespace

// The single-precision w is what the report prints, but it can stop short of
// the demand it stands for: at 2^24, where adding 1 changes nothing, or
// sooner where rounding a sum down hides an interference. So a w within the
// period is only believed once the same iteration, done in whole millionths,
// settles within the period too.
bool meetsDeadline(const PeriodsAndComputations& tasks, std::size_t i, float w) {
  return meetsDeadline(tasks, i, w, tasks[i].first);
}

bool meetsDeadline(const PeriodsAndComputations& tasks, std::size_t i, float w, int deadlineUnits) {
  if (!(w <= deadlineUnits)) return false;
  long long deadline = deadlineUnits * kMillion;
  std::vector<long long> computations = computationMillionths(tasks, i, deadline);
  for (long long t = computations[i]; t <= deadline;) {
    throwIfStopped();
    long long demand = demandWithin(tasks, computations, {}, t, deadline);
    if (demand == t) return true;
    t = demand;
  }
  return false;
}

// A deferrable server keeps its capacity to the end of its period, so it can
// run at the end of one period and again at the start of the next: it
// interferes as a periodic task released up to its period minus its capacity
// late, whose releases within t are ceil((t + jitter) / period).
JitteredResponse jitteredResponseTime(const PeriodsAndComputations& tasks, const std::vector<bool>& deferrable,
                                      std::size_t i) {
  // The iteration runs on past the deadline by one step, so that the first
  // time beyond it is the demand itself, not a cap.
  const long long limit = std::numeric_limits<long long>::max() / 4;
  long long deadline = tasks[i].first * kMillion;
  std::vector<long long> computations = computationMillionths(tasks, i, limit);
  std::vector<long long> jitters;
  for (std::size_t j = 0; j <= i; ++j) {
    long long jitter = tasks[j].first * kMillion - computations[j];
    jitters.push_back(deferrable[j] && jitter > 0 ? jitter : 0);
  }
  long long t = computations[i];
  while (t <= deadline) {
    throwIfStopped();
    long long demand = demandWithin(tasks, computations, jitters, t, limit);
    if (demand == t) return {static_cast<double>(t) / kMillion, true};
    t = demand;
  }
  return {static_cast<double>(t) / kMillion, false};
}

void testWithServerJitter(Analysis& analysis, const PeriodsAndComputations& tasks, const std::vector<bool>& deferrable) {
  analysis.safeResponseTimes.clear();
  analysis.safeSchedulable.clear();
  if (std::find(deferrable.begin(), deferrable.end(), true) == deferrable.end()) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    JitteredResponse response = jitteredResponseTime(tasks, deferrable, i);
    analysis.safeResponseTimes.push_back(response.time);
    analysis.safeSchedulable.push_back(response.meetsDeadline);
  }
}

float totalDensity(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines) {
  float density = 0.0f;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    density = static_cast<float>(density + static_cast<double>(tasks[i].second) / deadlines[i]);
  }
  return density;
}

float utilisationBound(std::size_t taskCount) {
  // With no tasks the bound is not a number, printed as "nan".
  if (taskCount == 0) return NAN;
  double n = static_cast<double>(taskCount);
  return static_cast<float>(n * (std::pow(2.0, 1.0 / n) - 1.0));
}

void testUtilisation(Analysis& analysis, const PeriodsAndComputations& tasks) {
  analysis.utilisation = totalUtilisation(tasks);
  analysis.bound = utilisationBound(tasks.size());
  analysis.utilisationAccepted = analysis.utilisation < analysis.bound;
}

void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i) {
  testResponseTime(analysis, tasks, i, tasks[i].first);
}

void testResponseTime(Analysis& analysis, const PeriodsAndComputations& tasks, std::size_t i, int deadline) {
  float w = responseTimeBound(tasks, i);
  bool passes = meetsDeadline(tasks, i, w, deadline);
  analysis.responseTimeBounds.push_back(w);
  analysis.schedulable.push_back(passes);
  analysis.responseTimeAccepted = analysis.responseTimeAccepted && passes;
}

Analysis analyse(const PeriodsAndComputations& periodAndComputation) {
  Analysis result;
  testUtilisation(result, periodAndComputation);
  for (std::size_t i = 0; i < periodAndComputation.size(); ++i) testResponseTime(result, periodAndComputation, i);
  return result;
}

namespace {

PeriodsAndComputations periodsAndComputations(const TaskSet& set) {
  PeriodsAndComputations pairs;
  for (const TaskDefinition& task : set.tasks) pairs.emplace_back(task.period, task.computation);
  return pairs;
}

// A response time in millionths as the shortest decimal with at least one
// decimal place: 10.0, 8.25.
std::string decimal(double units) {
  std::string text = format("%.6f", units);
  while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

// The working printed stays the plain test's; the verdicts that the test
// with each deferrable server's release jitter does not share are warned
// about, naming both response times.
void warnAboutServerJitter(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs) {
  std::vector<bool> deferrable;
  for (const TaskDefinition& task : set.tasks) deferrable.push_back(task.kind == TaskKind::kDeferrable);
  testWithServerJitter(analysis, pairs, deferrable);
  for (std::size_t i = 0; i < analysis.safeSchedulable.size(); ++i) {
    if (!analysis.schedulable[i] || analysis.safeSchedulable[i]) continue;
    const TaskDefinition& task = set.tasks[i];
    warn(namingSet(format("plenvar: warning: %s%d (%d, %.1f) passes the response-time test with w = %f, but a "
                          "deferrable server can run at the end of one period and again at the start of the next; "
                          "with each deferrable server taken as a task released up to its period minus its capacity "
                          "late, its response time reaches %s, beyond its period: its deadlines may be missed",
                          task.prefix(), static_cast<int>(i) + 1, task.period, task.computation,
                          analysis.responseTimeBounds[i], decimal(analysis.safeResponseTimes[i]).c_str())));
  }
}

std::vector<int> deadlinesOf(const TaskSet& set) {
  std::vector<int> deadlines;
  for (const TaskDefinition& task : set.tasks) deadlines.push_back(task.deadline);
  return deadlines;
}

// Prints text and keeps it in the working that NAME.out holds.
class Working {
 public:
  Working(Analysis& analysis, const Transcript& transcript) : analysis(analysis), transcript(transcript) {}
  void show(const std::string& text) {
    transcript.print("%s", text.c_str());
    analysis.working += text;
  }

 private:
  Analysis& analysis;
  const Transcript& transcript;
};

// A set with critical sections is judged by the tests with blocking, whose
// working follows the utilisation line.
void showBlocking(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs, Working& working) {
  std::string text;
  analyseWithBlocking(analysis, set, pairs, text);
  working.show(text);
}

// The tests' working is printed, and kept, as each step is done, in the
// order the tests have always shown it.
void analyseFixedPriorities(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs,
                            Working& working, const Transcript& transcript) {
  std::vector<int> deadlines = deadlinesOf(set);
  testUtilisation(analysis, pairs);
  if (set.hasDeadlines) {
    analysis.density = true;
    analysis.utilisation = totalDensity(pairs, deadlines);
    analysis.utilisationAccepted = analysis.utilisation < analysis.bound;
    working.show(format("Computing density %.3f < %.3f\n", analysis.utilisation, analysis.bound));
  } else {
    working.show(format("Computing %.3f < %.3f\n", analysis.utilisation, analysis.bound));
  }
  transcript.print("%s", analysis.utilisationAccepted ? kept::kUtilisationAccepted : kept::kUtilisationRejected);
  if (set.hasSections()) {
    showBlocking(analysis, set, pairs, working);
    transcript.print(analysis.responseTimeAccepted ? "Accurate: Accepted scheduling...\n"
                                                   : "Accurate: Not accepted scheduling...\n");
    return;
  }
  working.show(kept::kResponseTimeHeading);
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    testResponseTime(analysis, pairs, i, deadlines[i]);
    std::string line = format(kept::kResponseTimeLine, set.tasks[i].period, set.tasks[i].computation,
                              analysis.schedulable[i] ? "" : "NOT ", analysis.responseTimeBounds[i]);
    if (set.tasks[i].deadline < set.tasks[i].period) {
      line.insert(line.size() - 1, format(" against deadline %d", set.tasks[i].deadline));
    }
    working.show(line);
  }
  transcript.print(analysis.responseTimeAccepted ? "Accurate: Accepted scheduling...\n"
                                                 : "Accurate: Not accepted scheduling...\n");
}

void analyseEdf(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs, Working& working,
                const Transcript& transcript) {
  DemandVerdict verdict = edfDemandTest(pairs, deadlinesOf(set));
  analysis.utilisation = totalUtilisation(pairs);
  analysis.bound = 1.0f;
  analysis.utilisationAccepted = verdict.utilisationAtMostOne;
  analysis.responseTimeAccepted = verdict.accepted;
  working.show(format("Computing %.3f <= 1.000 (EDF)\n", analysis.utilisation));
  if (set.hasSections()) {
    showBlocking(analysis, set, pairs, working);
    transcript.print(analysis.responseTimeAccepted ? "Exact: Accepted scheduling...\n"
                                                   : "Exact: Not accepted scheduling...\n");
    return;
  }
  if (!verdict.demandChecked) {
    transcript.print(verdict.accepted ? "Exact: Accepted scheduling...\n" : "Exact: Not accepted scheduling...\n");
    return;
  }
  analysis.demandTested = true;
  analysis.demandBound = static_cast<double>(verdict.bound) / 1e6;
  analysis.overloadAt = verdict.overloadAt < 0 ? -1.0 : static_cast<double>(verdict.overloadAt) / 1e6;
  analysis.overloadDemand = static_cast<double>(verdict.overloadDemand) / 1e6;
  working.show(format("Processor demand test (QPA), deadlines below L = %s:\n", decimal(analysis.demandBound).c_str()));
  if (verdict.accepted) {
    working.show("\tthe demand h(t) is at most t at every deadline t\n");
  } else {
    working.show(format("\tthe demand h(%s) = %s passes %s\n", decimal(analysis.overloadAt).c_str(),
                        decimal(analysis.overloadDemand).c_str(), decimal(analysis.overloadAt).c_str()));
  }
  transcript.print(verdict.accepted ? "Exact: Accepted scheduling...\n" : "Exact: Not accepted scheduling...\n");
}

}  // namespace

Analysis analyseTaskSet(const TaskSet& set, const Transcript& transcript) {
  PeriodsAndComputations pairs = periodsAndComputations(set);
  Analysis analysis;
  analysis.policy = set.policy;
  Working working(analysis, transcript);
  if (set.policy != Policy::kRm) working.show(format("Policy: %s\n", policyName(set.policy)));
  if (set.hasOffsets) {
    working.show("Offsets: the tests take every task as released at 0, the worst case, so an acceptance holds and a "
                 "rejection may not\n");
  }
  if (set.policy == Policy::kEdf) {
    analyseEdf(analysis, set, pairs, working, transcript);
  } else {
    analyseFixedPriorities(analysis, set, pairs, working, transcript);
    warnAboutServerJitter(analysis, set, pairs);
  }
  return analysis;
}
