/*
 * Builds one random task set per (seed, k) pair and does every draw with its own arithmetic, so
 * the same pair gives the same set on any machine. generate takes one mt19937_64 from setRandom
 * and, on each try, draws the utilisations with uunifastDiscard and then one period per task.
 * roundedTasks turns them into whole-tenth computation times. A set whose total misses the target
 * by more than kLargestMiss is drawn again from the same stream. Deadlines come last, from a
 * stream that never shares words with the set's own.
 */
#include "experiment/TaskSetGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "base/Format.h"

namespace {

// Adds a fixed increment, then mixes the bits with shifts and multiplications, so that inputs such
// as k and k + 1 give seeds that differ in many bits.
std::uint64_t splitMix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// An index below count, uniform but for a bias below count / 2^64.
std::size_t uniformIndex(std::uint64_t word, std::size_t count) {
  // The product is taken in 128 bits and its top 64 bits are kept, which is floor(word * count /
  // 2^64). For example, word 2^63 with count 10 gives 5. Each call uses exactly one word and never
  // draws again.
  return static_cast<std::size_t>((static_cast<unsigned __int128>(word) * count) >> 64);
}

// UUniFast gives up after this many discarded draws: at a target near the
// number of tasks almost every draw has a utilisation above 1.
constexpr int kMostDraws = 1000000;

}  // namespace

// With a hyperperiod above 0, the range fields are never checked and the divisors are worked out
// once, here. The INT_MAX bound lets every divisor pass the int cast in drawPeriod.
TaskSetGenerator::TaskSetGenerator(int taskCount, const PeriodChoice& periods, const DeadlineChoice& deadlines)
    : taskCount(taskCount), periods(periods), deadlines(deadlines) {
  if (taskCount < 1) throw std::invalid_argument(format("tasks per set is %d; expected at least 1", taskCount));
  // Deadline bounds are checked only when deadlines are drawn, that is when most is above 0.
  if (deadlines.drawn() && !(deadlines.least > 0.0 && deadlines.least <= deadlines.most && deadlines.most <= 1.0)) {
    throw std::invalid_argument(
        format("deadlines %g:%g; expected 0 < A <= B <= 1", deadlines.least, deadlines.most));
  }
  if (periods.hyperperiod > 0) {
    if (periods.hyperperiod > INT_MAX) {
      throw std::invalid_argument(
          format("hyperperiod %lld is too large; expected at most %d", periods.hyperperiod, INT_MAX));
    }
    divisorList = divisors(periods.hyperperiod);
    return;
  }
  if (periods.shortest < 1 || periods.longest < periods.shortest) {
    throw std::invalid_argument(format("periods %d:%d; expected 1 <= MIN <= MAX", periods.shortest, periods.longest));
  }
  if (periods.granularity < 1 || periods.shortest % periods.granularity || periods.longest % periods.granularity) {
    throw std::invalid_argument(format("period granularity %d; expected a whole number of at least 1 that divides "
                                       "both %d and %d",
                                       periods.granularity, periods.shortest, periods.longest));
  }
}

std::mt19937_64 TaskSetGenerator::setRandom(std::uint64_t seed, long long k) {
  // k is hashed before it is mixed with the seed, so runs with seeds s and s ^ 1 do not simply
  // swap sets.
  return std::mt19937_64(splitMix64(seed ^ splitMix64(static_cast<std::uint64_t>(k))));
}

std::mt19937_64 TaskSetGenerator::deadlineRandom(std::uint64_t seed, long long k) {
  // One more hash of the set's seed gives a separate stream. Because deadlines never take words
  // from setRandom, a run with deadlines keeps the same periods and computation times.
  return std::mt19937_64(splitMix64(splitMix64(seed ^ splitMix64(static_cast<std::uint64_t>(k)))));
}

int TaskSetGenerator::deadlineOf(const GeneratedTask& task, double fraction) {
  // The computation time is rounded up to whole units through its tenths, and the deadline is held
  // between that and the period. For example, C 4.1 gives 41 tenths and (41 + 9) / 10 = 5; with T
  // 10 and fraction 0.3 the deadline is min(10, max(5, 3)) = 5.
  long long computation = (std::llround(task.computation * 10.0) + 9) / 10;
  long long deadline = std::llround(fraction * task.period);
  return static_cast<int>(std::min<long long>(task.period, std::max(computation, deadline)));
}

void TaskSetGenerator::drawDeadlines(std::uint64_t seed, long long k, std::vector<GeneratedTask>& tasks) const {
  std::mt19937_64 random = deadlineRandom(seed, k);
  for (GeneratedTask& task : tasks) {
    // openUnit never returns 0 or 1, so the fraction lies strictly between least and most.
    double fraction = deadlines.least + (deadlines.most - deadlines.least) * openUnit(random());
    task.deadline = deadlineOf(task, fraction);
  }
}

double TaskSetGenerator::openUnit(std::uint64_t word) {
  // word >> 12 keeps the top 52 bits, and adding 0.5 centres the value in its step. Word 0 gives
  // 2^-53.
  return (static_cast<double>(word >> 12) + 0.5) * 0x1.0p-52;
}

std::vector<double> TaskSetGenerator::uunifastDiscard(std::mt19937_64& random, int n, double total) {
  std::vector<double> utilisations(n);
  for (int draw = 0; draw < kMostDraws; ++draw) {
    double left = total;
    bool fits = true;
    for (int i = 0; i < n - 1; ++i) {
      // This is the UUniFast step: what is left is scaled by u^(1/(n-1-i)), and task i takes the
      // difference. With n = 1 the loop is skipped, and the only share is total itself.
      double next = left * std::pow(openUnit(random()), 1.0 / (n - 1 - i));
      utilisations[i] = left - next;
      // Any share outside (0, 1] marks the whole draw for discarding, and a fresh draw starts from
      // the full total.
      fits = fits && utilisations[i] > 0.0 && utilisations[i] <= 1.0;
      left = next;
    }
    utilisations[n - 1] = left;
    if (fits && left > 0.0 && left <= 1.0) return utilisations;
  }
  throw std::runtime_error(format("no set of %d tasks with utilisation %.17g found with every task's utilisation "
                                  "at most 1 in %d draws; expected a utilisation well below the number of tasks",
                                  n, total, kMostDraws));
}

std::vector<long long> TaskSetGenerator::divisors(long long h) {
  std::vector<long long> small, large;
  // Divisors up to the square root go to small and their partners to large. For h = 36, small is 1
  // 2 3 4 6 and large is 36 18 12 9; 6 pairs with itself and is taken once.
  for (long long d = 1; d * d <= h; ++d) {
    if (h % d) continue;
    small.push_back(d);
    if (d != h / d) large.push_back(h / d);
  }
  small.insert(small.end(), large.rbegin(), large.rend());
  return small;
}

int TaskSetGenerator::logUniformPeriod(std::mt19937_64& random) const {
  // Drawn over [MIN, MAX + G) and rounded down to a multiple of G, so that
  // every multiple of G in [MIN, MAX] is possible.
  double low = std::log(static_cast<double>(periods.shortest));
  double high = std::log(static_cast<double>(periods.longest) + periods.granularity);
  double period = std::exp(low + openUnit(random()) * (high - low));
  long long rounded = static_cast<long long>(period / periods.granularity) * periods.granularity;
  // Rounding down to the granularity can leave the range at either end, and the clamp brings it
  // back. For 10:100 by 10, a draw of 57.3 gives 50 and a draw of 104 gives 100.
  return static_cast<int>(std::min<long long>(std::max<long long>(rounded, periods.shortest), periods.longest));
}

int TaskSetGenerator::drawPeriod(std::mt19937_64& random) const {
  // divisorList is filled only in hyperperiod mode, and there it always holds 1, so an empty list
  // means range mode.
  if (divisorList.empty()) return logUniformPeriod(random);
  return static_cast<int>(divisorList[uniformIndex(random(), divisorList.size())]);
}

std::vector<GeneratedTask> TaskSetGenerator::roundedTasks(const std::vector<double>& utilisations,
                                                          const std::vector<int>& periods) {
  std::vector<std::size_t> order(periods.size());
  std::iota(order.begin(), order.end(), 0);
  // Ties keep their drawing order. std::sort with the index as tie-break
  // rather than std::stable_sort, whose temporary buffer allocates.
  std::sort(order.begin(), order.end(), [&periods](std::size_t a, std::size_t b) {
    return periods[a] != periods[b] ? periods[a] < periods[b] : a < b;
  });
  std::vector<GeneratedTask> tasks(periods.size());
  double carried = 0.0;  // what the tasks rounded so far missed of their shares
  for (std::size_t i : order) {
    // Example: shares 0.45 and 0.05 with periods 1000 and 1. Period 1 goes first: 0.05 becomes 1
    // tenth, C 0.1, so carried is -0.05. Then 0.40 at period 1000 gives C 400.0.
    double wanted = utilisations[i] + carried;
    long long most = 10LL * periods[i];
    // Each task gets at least one tenth and at most its period.
    long long tenths = std::min(most, std::max(1LL, std::llround(wanted * periods[i] * 10.0)));
    tasks[i] = {periods[i], static_cast<double>(tenths) / 10.0};
    // The carry is measured from the rounded computation time, so a task held at one tenth or at
    // its period passes on its whole miss.
    carried = wanted - tasks[i].computation / periods[i];
  }
  return tasks;
}

double TaskSetGenerator::utilisationOf(const std::vector<GeneratedTask>& tasks) {
  double total = 0.0;
  for (const GeneratedTask& task : tasks) total += task.computation / task.period;
  return total;
}

std::vector<GeneratedTask> TaskSetGenerator::generate(std::uint64_t seed, long long k, double target) const {
  std::mt19937_64 random = setRandom(seed, k);
  // Each retry keeps drawing from the same stream, so the retries are reproducible too.
  for (int draw = 0; draw < kMostSetDraws; ++draw) {
    std::vector<double> utilisations = uunifastDiscard(random, taskCount, target);
    std::vector<int> periods(taskCount);
    for (int& period : periods) period = drawPeriod(random);
    std::vector<GeneratedTask> tasks = roundedTasks(utilisations, periods);
    if (std::fabs(utilisationOf(tasks) - target) > kLargestMiss) continue;
    // Deadlines are drawn only once a set is accepted, so rejected sets cost nothing from the
    // deadline stream.
    if (deadlines.drawn()) drawDeadlines(seed, k, tasks);
    return tasks;
  }
  throw std::runtime_error(format("no set of %d tasks with utilisation within %g of %.17g found in %d draws, as "
                                  "computation times are whole tenths; expected longer periods",
                                  taskCount, kLargestMiss, target, kMostSetDraws));
}
