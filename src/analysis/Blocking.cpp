/*
 * Finds, for each task of a set with critical sections, how long lower-priority jobs can block it,
 * and runs the schedulability tests with that blocking added. blockingBounds ranks the tasks,
 * takes each resource's ceiling from the ranks of its lockers, and gathers as terms the lower
 * tasks' sections on resources whose ceiling reaches the task; the protocol then picks how those
 * terms make a bound. analyseWithBlocking turns each bound from ticks into millionths and runs
 * Baker's test under edf, or the response-time iteration otherwise. It writes the results into the
 * analysis vectors in task order and appends one working line per task.
 */
#include "analysis/Blocking.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "base/Format.h"
#include "base/Signals.h"
#include "model/Clock.h"

namespace {

const long long kMillion = 1000000;
// A tick is a tenth of a time unit, as ticksText prints it, so one tick is 100000 millionths.
const long long kTickMillionths = 100000;

// Priority as the bounds compare it, 0 the highest: the position under
// fixed priorities, under edf the preemption level (the number of tasks of
// shorter relative deadline).
std::vector<int> ranks(const TaskSet& set) {
  std::vector<int> rank(set.tasks.size());
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    // Under edf, tasks with equal deadlines share a rank: deadlines 5, 5, 10 give ranks 0, 0, 2.
    rank[i] = set.policy != Policy::kEdf
                  ? static_cast<int>(i)
                  : static_cast<int>(std::count_if(set.tasks.begin(), set.tasks.end(), [&](const TaskDefinition& other) {
                      return other.deadline < set.tasks[i].deadline;
                    }));
  }
  return rank;
}

// Each resource's ceiling: the highest rank (lowest number) of a task that locks it.
std::vector<int> ceilings(const TaskSet& set, const std::vector<int>& rank) {
  // A resource that no task locks keeps INT_MAX, which is never at or above any rank, so it never
  // yields a term.
  std::vector<int> ceiling(set.resources.size(), INT_MAX);
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    for (const Section& section : set.tasks[i].sections) {
      ceiling[section.resource] = std::min(ceiling[section.resource], rank[i]);
    }
  }
  return ceiling;
}

bool hasNesting(const TaskSet& set) {
  for (const TaskDefinition& task : set.tasks) {
    // Only adjacent sections of one task are compared. One nesting anywhere sets the flag for the
    // whole set.
    for (std::size_t a = 0; a + 1 < task.sections.size(); ++a) {
      if (task.sections[a].contains(task.sections[a + 1])) return true;
    }
  }
  return false;
}

// Ticks are printed as tenths, so 45 becomes "4.5".
std::string ticksText(long long ticks) { return format("%lld.%lld", ticks / 10, ticks % 10); }

std::string termText(const TaskSet& set, const BlockingTerm& term) {
  // The task index is printed from 1, so index 2 shows as T3.
  return format("T%d on %s %s", term.task + 1, set.resources[term.resource].c_str(), ticksText(term.ticks).c_str());
}

// The longest term of each task, or of each resource, as the two sums of
// the inheritance bound take them.
std::vector<BlockingTerm> longestPer(const std::vector<BlockingTerm>& terms, bool perTask) {
  std::vector<BlockingTerm> longest;
  for (const BlockingTerm& term : terms) {
    auto same = std::find_if(longest.begin(), longest.end(), [&](const BlockingTerm& kept) {
      // A kept term is replaced only by a strictly longer one, so among equal lengths the earliest
      // term stays, and the order of first appearance is kept.
      return perTask ? kept.task == term.task : kept.resource == term.resource;
    });
    if (same == longest.end()) {
      longest.push_back(term);
    } else if (term.ticks > same->ticks) {
      *same = term;
    }
  }
  return longest;
}

int sumOf(const std::vector<BlockingTerm>& terms) {
  int sum = 0;
  for (const BlockingTerm& term : terms) sum += term.ticks;
  return sum;
}

std::string sumText(const TaskSet& set, const std::vector<BlockingTerm>& terms) {
  std::string text;
  for (const BlockingTerm& term : terms) text += (text.empty() ? "" : " + ") + termText(set, term);
  // An empty sum reads "0.0" in the working.
  return text.empty() ? "0.0" : text;
}

BlockingBound inheritanceBound(const TaskSet& set, const std::vector<BlockingTerm>& terms) {
  BlockingBound bound;
  std::vector<BlockingTerm> byTask = longestPer(terms, true);
  std::vector<BlockingTerm> byResource = longestPer(terms, false);
  // A tie takes the per-task sum. For H in the three-task test, the sum over tasks is M's 3 + L's
  // 4 = 7 and over resources A's 4 + B's 3 = 7, so the sum over tasks is kept.
  bool tasksSmaller = sumOf(byTask) <= sumOf(byResource);
  bound.terms = tasksSmaller ? byTask : byResource;
  bound.ticks = sumOf(bound.terms);
  bound.working = format("%s = min(over tasks %s = %s; over resources %s = %s)", ticksText(bound.ticks).c_str(),
                         sumText(set, byTask).c_str(), ticksText(sumOf(byTask)).c_str(),
                         sumText(set, byResource).c_str(), ticksText(sumOf(byResource)).c_str());
  return bound;
}

BlockingBound ceilingBound(const TaskSet& set, const std::vector<BlockingTerm>& terms) {
  BlockingBound bound;
  // max_element returns the first of several equal maxima, so the earliest longest term is named.
  auto longest = std::max_element(terms.begin(), terms.end(),
                                  [](const BlockingTerm& a, const BlockingTerm& b) { return a.ticks < b.ticks; });
  // With no terms the bound stays at 0 ticks.
  if (longest == terms.end()) {
    bound.working = "0.0";
    return bound;
  }
  bound.terms = {*longest};
  bound.ticks = longest->ticks;
  bound.working = format("%s, the longest single section that can block it: %s", ticksText(bound.ticks).c_str(),
                         termText(set, *longest).c_str());
  return bound;
}

BlockingBound noBound(const std::string& why) {
  BlockingBound bound;
  bound.bounded = false;
  bound.working = "no bound: " + why;
  return bound;
}

// Without a protocol nobody inherits, so a job is kept waiting only on a
// resource it locks itself, but then for as long as tasks of middle
// priority run: no bound.
BlockingBound plainLockingBound(const TaskSet& set, std::size_t i, const std::vector<BlockingTerm>& terms) {
  // A term's resource already has a ceiling at or above task i. The bound is withheld only when
  // task i itself locks that resource; otherwise it is 0.
  for (const BlockingTerm& term : terms) {
    for (const Section& own : set.tasks[i].sections) {
      if (own.resource != term.resource) continue;
      return noBound(format("without a protocol, a lower task holding a resource it locks (%s) can be preempted by "
                            "any task of middle priority",
                            termText(set, term).c_str()));
    }
  }
  BlockingBound bound;
  bound.working = "0.0, as it locks no resource that a lower task locks";
  return bound;
}

// In 128 bits: a below 2^40 times b below 2^31 fits.
__int128 lcm(long long a, long long b) { return static_cast<__int128>(a / std::gcd(a, b)) * b; }

}  // namespace

std::vector<BlockingBound> blockingBounds(const TaskSet& set) {
  std::vector<int> rank = ranks(set);
  std::vector<int> ceiling = ceilings(set, rank);
  bool nested = hasNesting(set);
  std::vector<BlockingBound> bounds;
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    std::vector<BlockingTerm> terms;
    for (std::size_t j = 0; j < set.tasks.size(); ++j) {
      // Only strictly lower ranks can block, so tasks sharing a rank under edf never block one
      // another.
      if (rank[j] <= rank[i]) continue;
      for (const Section& section : set.tasks[j].sections) {
        if (ceiling[section.resource] <= rank[i]) {
          // Each qualifying section is its own term, so a lower task with two such sections adds
          // two terms.
          terms.push_back(BlockingTerm{static_cast<int>(j), section.resource, section.lengthTicks});
        }
      }
    }
    // With nothing able to block, the bound is 0 under every protocol.
    if (terms.empty()) {
      BlockingBound none;
      none.working = "0.0";
      bounds.push_back(none);
    } else if (set.protocol == Protocol::kNone) {
      bounds.push_back(plainLockingBound(set, i, terms));
    } else if (set.protocol == Protocol::kPip && nested) {
      bounds.push_back(noBound("under pip nested sections can chain waits and deadlock"));
    } else if (set.protocol == Protocol::kPip) {
      bounds.push_back(inheritanceBound(set, terms));
    } else {
      // pcp, srp and any other protocol value take the longest single section.
      bounds.push_back(ceilingBound(set, terms));
    }
  }
  return bounds;
}

JitteredResponse responseTimeWithBlocking(const PeriodsAndComputations& tasks, std::size_t i, long long blocking,
                                          int deadline) {
  long long limit = static_cast<long long>(deadline) * kMillion;
  std::vector<long long> computations;
  for (std::size_t j = 0; j <= i; ++j) {
    double value = Clock::decimalMillionths(tasks[j].second);
    // A computation beyond the deadline is clamped to limit + 1, which is enough to fail and keeps
    // the conversion in range.
    computations.push_back(value > limit ? limit + 1 : static_cast<long long>(value));
  }
  // The iteration starts from the task's own work plus its blocking, with no interference yet.
  long long t = computations[i] + blocking;
  while (t <= limit) {
    throwIfStopped();
    long long demand = computations[i] + blocking;
    // Tasks before i in the list are the higher-priority ones. The loop stops adding once demand
    // has passed the limit.
    for (std::size_t j = 0; j < i && demand <= limit; ++j) {
      long long period = tasks[j].first * kMillion;
      // The number of releases in [0, t) is ceil(t / period).
      long long releases = (t + period - 1) / period;
      // Past the limit the exact demand no longer matters, and might not fit.
      if (computations[j] > 0 && releases > (limit - demand) / computations[j]) {
        demand = limit + 1;
        break;
      }
      demand += computations[j] * releases;
    }
    // A fixed point is the response time. For H (5, 1) with B = 2: t = 3, the demand is 1 + 2 = 3,
    // so 3 is returned.
    if (demand == t) return {static_cast<double>(t) / kMillion, true};
    t = demand;
  }
  // The first t beyond the deadline is returned as a miss.
  return {static_cast<double>(t) / kMillion, false};
}

// Over the least common multiple L of the deadlines counted, in 128 bits:
// the sum of C/D plus B/D is at most 1 when the sum of C * L/D plus
// B * L/D is at most L, all in millionths. An L too large for that is
// left to long double, accepting only with a margin.
bool bakerAccepts(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines, std::size_t k,
                  long long blocking) {
  // Keeping the lcm at or below 2^40 lets the lcm helper's 128-bit product stay within its stated
  // range.
  const __int128 kLargest = static_cast<__int128>(1) << 40;
  __int128 common = 1;
  bool exact = true;
  // The blocking is divided only by task k's own deadline.
  long double density = static_cast<long double>(blocking) / (deadlines[k] * kMillion);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // Only tasks whose deadline is at most task k's count, task k included.
    if (deadlines[i] > deadlines[k]) continue;
    density += static_cast<long double>(Clock::decimalMillionths(tasks[i].second)) / (deadlines[i] * kMillion);
    // Once the lcm grows too large it is no longer updated, and only the long double density goes
    // on.
    if (exact) common = lcm(static_cast<long long>(common), deadlines[i]);
    exact = exact && common <= kLargest;
  }
  // The margin rejects sums within 1e-12 of 1, which long double cannot settle.
  if (!exact) return density <= 1.0L - 1e-12L;
  // common / deadline is exact, since common is a multiple of every counted deadline.
  __int128 sum = static_cast<__int128>(blocking) * (common / deadlines[k]);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (deadlines[i] > deadlines[k]) continue;
    sum += static_cast<__int128>(Clock::decimalMillionths(tasks[i].second)) * (common / deadlines[i]);
  }
  // For deadlines 4 and 6 with k = 1 and B = 2.5 units, L = 12: 5e6 + 3e6 + 4e6 = 12e6, exactly L
  // in millionths, so the task is accepted.
  return sum <= static_cast<__int128>(common) * kMillion;
}

void analyseWithBlocking(Analysis& analysis, const TaskSet& set, const PeriodsAndComputations& pairs,
                         std::string& working) {
  std::vector<BlockingBound> bounds = blockingBounds(set);
  bool edf = set.policy == Policy::kEdf;
  working += format("Blocking under %s, %s:\n", protocolName(set.protocol),
                    edf ? "Baker's test (density up to each deadline plus B / D at most 1)"
                        : "response-time test with blocking (w = C + B + interference)");
  // Both vectors are rebuilt so that entry i matches task i.
  analysis.responseTimeBounds.clear();
  analysis.schedulable.clear();
  bool allAccepted = true;
  std::vector<int> deadlines;
  for (const TaskDefinition& task : set.tasks) deadlines.push_back(task.deadline);
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    const TaskDefinition& task = set.tasks[i];
    const BlockingBound& bound = bounds[i];
    std::string verdict;
    bool passes = false;
    // NaN marks tasks with no response time: those with no bound, and every task under edf.
    float w = NAN;
    if (!bound.bounded) {
      verdict = "not accepted";
    } else if (edf) {
      // The bound in ticks becomes millionths: 25 ticks gives 2500000.
      passes = bakerAccepts(pairs, deadlines, i, bound.ticks * kTickMillionths);
      verdict = passes ? "accepted" : "not accepted";
    } else {
      JitteredResponse response = responseTimeWithBlocking(pairs, i, bound.ticks * kTickMillionths, task.deadline);
      passes = response.meetsDeadline;
      w = static_cast<float>(response.time);
      verdict = format("w = %s, %s deadline %d", format("%.6g", response.time).c_str(), passes ? "within" : "beyond",
                       task.deadline);
    }
    analysis.responseTimeBounds.push_back(w);
    analysis.schedulable.push_back(passes);
    // One unaccepted task rejects the set.
    allAccepted = allAccepted && passes;
    working += format("\tT%d (%d, %.1f): B = %s; %s\n", static_cast<int>(i) + 1, task.period, task.computation,
                      bound.working.c_str(), verdict.c_str());
  }
  analysis.responseTimeAccepted = allAccepted;
}
