#include "analysis/DemandTest.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

#include "base/Signals.h"
#include "model/Clock.h"

namespace {

const long long kMillion = 1000000;
// Demands are summed up to here and held there: far beyond any bound L.
const long long kDemandCap = std::numeric_limits<long long>::max() / 4;
// The deadlines scanned, at most, for the first one that the demand passes.
const long long kScanLimit = 1000000;

std::vector<long long> computationMillionths(const PeriodsAndComputations& tasks) {
  std::vector<long long> millionths;
  for (const auto& task : tasks) {
    double value = Clock::decimalMillionths(task.second);
    millionths.push_back(value > static_cast<double>(kDemandCap) ? kDemandCap : static_cast<long long>(value));
  }
  return millionths;
}

long long demandOf(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines,
                   const std::vector<long long>& computations, long long t) {
  long long demand = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    long long deadline = deadlines[i] * kMillion;
    if (t < deadline) continue;
    long long jobs = (t - deadline) / (tasks[i].first * kMillion) + 1;
    if (computations[i] > 0 && jobs > (kDemandCap - demand) / computations[i]) return kDemandCap;
    demand += jobs * computations[i];
  }
  return demand;
}

// The largest absolute deadline strictly below t, or -1 when there is none.
long long deadlineBelow(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines, long long t) {
  long long best = -1;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    long long deadline = deadlines[i] * kMillion;
    long long period = tasks[i].first * kMillion;
    if (deadline >= t) continue;
    best = std::max(best, deadline + (t - 1 - deadline) / period * period);
  }
  return best;
}

// The synchronous busy period: the least w > 0 with w = sum ceil(w / T) C.
long long busyPeriod(const PeriodsAndComputations& tasks, const std::vector<long long>& computations) {
  long long w = 0;
  for (long long c : computations) w = std::min(kDemandCap, w + c);
  for (long long previous = -1; w != previous && w > 0 && w < kDemandCap;) {
    throwIfStopped();
    previous = w;
    w = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      long long period = tasks[i].first * kMillion;
      long long jobs = (previous + period - 1) / period;
      if (computations[i] > 0 && jobs > (kDemandCap - w) / computations[i]) return kDemandCap;
      w += jobs * computations[i];
    }
  }
  return w;
}

// L: the busy period, and with U below 1 also at most
// max(Dmax, sum (T - D) U / (1 - U)).
long long demandBound(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines,
                      const std::vector<long long>& computations) {
  long long bound = busyPeriod(tasks, computations);
  long double utilisation = 0;
  long double slack = 0;
  int largestDeadline = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    long double share = static_cast<long double>(computations[i]) / (tasks[i].first * kMillion);
    utilisation += share;
    slack += (tasks[i].first - deadlines[i]) * static_cast<long double>(kMillion) * share;
    largestDeadline = std::max(largestDeadline, deadlines[i]);
  }
  if (utilisation < 1) {
    long double other = std::max<long double>(largestDeadline * static_cast<long double>(kMillion),
                                              std::ceil(slack / (1 - utilisation)));
    if (other < bound) bound = static_cast<long long>(other);
  }
  return bound;
}

// The first absolute deadline up to limit whose demand passes it, or -1 when
// none does among the first kScanLimit.
long long firstOverload(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines,
                        const std::vector<long long>& computations, long long limit) {
  using Next = std::pair<long long, std::size_t>;  // a deadline and its task
  std::priority_queue<Next, std::vector<Next>, std::greater<Next>> next;
  for (std::size_t i = 0; i < tasks.size(); ++i) next.push({deadlines[i] * kMillion, i});
  for (long long scanned = 0; !next.empty() && scanned < kScanLimit; ++scanned) {
    auto [t, i] = next.top();
    if (t > limit) break;
    next.pop();
    if (scanned % 4096 == 0) throwIfStopped();
    if (demandOf(tasks, deadlines, computations, t) > t) return t;
    next.push({t + tasks[i].first * kMillion, i});
  }
  return -1;
}

}  // namespace

// As an exact fraction over the least common multiple of the periods while
// that fits; beyond it, in long double, which can only err at a sum within
// about 1e-15 of 1.
bool utilisationAtMostOne(const PeriodsAndComputations& tasks) {
  std::vector<long long> computations = computationMillionths(tasks);
  __int128 numerator = 0;
  __int128 denominator = 1;
  const __int128 kLimit = static_cast<__int128>(1) << 100;
  bool exact = true;
  for (std::size_t i = 0; i < tasks.size() && exact; ++i) {
    long long period = tasks[i].first;
    long long common = std::gcd(static_cast<long long>(denominator % period), period);
    __int128 scale = period / common;  // the new denominator over the old
    __int128 added = denominator / common;  // the new denominator over the period
    exact = denominator <= kLimit / scale && numerator <= kLimit / scale && computations[i] <= kLimit / added;
    if (!exact) break;
    numerator = numerator * scale + computations[i] * added;
    denominator *= scale;
  }
  if (exact) return numerator <= denominator * kMillion;
  long double sum = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) sum += static_cast<long double>(computations[i]) / tasks[i].first;
  return sum <= kMillion;
}

long long demandBefore(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines, long long t) {
  return demandOf(tasks, deadlines, computationMillionths(tasks), t);
}

DemandVerdict edfDemandTest(const PeriodsAndComputations& tasks, const std::vector<int>& deadlines) {
  DemandVerdict verdict;
  verdict.utilisationAtMostOne = utilisationAtMostOne(tasks);
  verdict.accepted = verdict.utilisationAtMostOne;
  bool constrained = false;
  for (std::size_t i = 0; i < tasks.size(); ++i) constrained = constrained || deadlines[i] < tasks[i].first;
  if (!constrained || !verdict.utilisationAtMostOne || tasks.empty()) return verdict;
  verdict.demandChecked = true;
  std::vector<long long> computations = computationMillionths(tasks);
  verdict.bound = demandBound(tasks, deadlines, computations);
  long long smallestDeadline = *std::min_element(deadlines.begin(), deadlines.end()) * kMillion;
  long long t = deadlineBelow(tasks, deadlines, verdict.bound);
  long long demand = t < 0 ? 0 : demandOf(tasks, deadlines, computations, t);
  while (t >= 0 && demand <= t && demand > smallestDeadline) {
    throwIfStopped();
    t = demand < t ? demand : deadlineBelow(tasks, deadlines, t);
    demand = t < 0 ? 0 : demandOf(tasks, deadlines, computations, t);
  }
  verdict.accepted = t < 0 || demand <= smallestDeadline;
  if (verdict.accepted) return verdict;
  long long first = firstOverload(tasks, deadlines, computations, t);
  verdict.overloadAt = first >= 0 ? first : t;
  verdict.overloadDemand = demandOf(tasks, deadlines, computations, verdict.overloadAt);
  return verdict;
}
