// Makes the random task sets of an experiment. Set k of a run depends only on
// the run's seed and k: its generator is seeded from a hash of the two, and
// the words it draws are turned into numbers by this class's own few lines,
// not by the standard library's distributions (whose results differ between
// libraries). So any process, on any machine running this build, can make any
// set of a run by itself, which is what lets shards run apart.
//
// Utilisations come from UUniFast-discard (Bini and Buttazzo): UUniFast,
// drawn again while any task's utilisation exceeds 1. Periods are whole
// numbers, drawn either log-uniformly from a range and rounded down to a
// granularity, or uniformly among the divisors of a hyperperiod so that the
// hyperperiod of the set stays bounded (Emberson, Stafford and Davis).
//
// Computation times are whole tenths, at least one. Rounding each U_i * T_i
// alone moves the set's utilisation off its target (a period of 1 takes a
// tenth of the processor at least), so the tasks are rounded one at a time,
// shortest period first, each to the tenth nearest its share plus what the
// tasks before it missed of theirs: the last, of the longest period and the
// finest step, leaves the set within 0.05 / T of the target unless a task
// was held at one tenth or at its period. A set still more than
// kLargestMiss away (every period short) is drawn again.
//
// Deadlines, when asked for, are drawn after the set from a stream of their
// own, so that a run with deadlines has the same periods and computation
// times as the run without: each uniformly from A to B times the period,
// rounded to a whole time unit (as the deadline attribute takes it) and
// kept from the computation time, rounded up, to the period.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "experiment/ExperimentJudge.h"

struct PeriodChoice {
  int shortest = 10;     // least period of the log-uniform range, time units
  int longest = 1000;    // greatest period of the log-uniform range, time units
  int granularity = 1;   // periods are multiples of this, time units; divides both ends
  long long hyperperiod = 0;  // when above 0, periods are drawn among its divisors instead
};

struct DeadlineChoice {
  double least = 0.0;  // A: the least deadline, as a fraction of the period, above 0
  double most = 0.0;   // B: the greatest, from A up to 1; 0 when every deadline is the period
  bool drawn() const { return most > 0.0; }
};

class TaskSetGenerator {
 public:
  // The most a set's actual utilisation may miss its target by.
  static constexpr double kLargestMiss = 0.005;
  // Sets drawn for one k before giving up.
  static constexpr int kMostSetDraws = 1000;

  // Throws std::invalid_argument, saying which setting is wrong and what is
  // expected, for periods that cannot be drawn.
  TaskSetGenerator(int taskCount, const PeriodChoice& periods, const DeadlineChoice& deadlines = {});

  // Set k of the run with this seed, with a total utilisation within
  // kLargestMiss of target. Throws std::runtime_error when no such set is
  // found.
  std::vector<GeneratedTask> generate(std::uint64_t seed, long long k, double target) const;

  // The generator of set k: mt19937_64 seeded from a SplitMix64 hash of
  // (seed, k).
  static std::mt19937_64 setRandom(std::uint64_t seed, long long k);
  // The generator of set k's deadlines, another stream of the same hash.
  static std::mt19937_64 deadlineRandom(std::uint64_t seed, long long k);
  // The deadline of the task for a fraction of its period.
  static int deadlineOf(const GeneratedTask& task, double fraction);
  // A double in (0, 1), from the top 52 bits of a 64-bit word: the middle
  // of one of 2^52 equal steps, never 0 or 1.
  static double openUnit(std::uint64_t word);
  // n utilisations summing to total, each in (0, 1].
  static std::vector<double> uunifastDiscard(std::mt19937_64& random, int n, double total);
  // Every divisor of h, in increasing order.
  static std::vector<long long> divisors(long long h);
  // The tasks of these periods, their computation times rounded to tenths
  // as near the utilisations as the tenths allow, the error of each task
  // passed on to the next by period.
  static std::vector<GeneratedTask> roundedTasks(const std::vector<double>& utilisations,
                                                 const std::vector<int>& periods);
  // Sum of C / T, in double.
  static double utilisationOf(const std::vector<GeneratedTask>& tasks);

 private:
  int drawPeriod(std::mt19937_64& random) const;
  void drawDeadlines(std::uint64_t seed, long long k, std::vector<GeneratedTask>& tasks) const;
  int logUniformPeriod(std::mt19937_64& random) const;

  int taskCount;                        // tasks per set
  PeriodChoice periods;                 // where periods come from
  DeadlineChoice deadlines;             // where deadlines come from; none by default
  std::vector<long long> divisorList;   // the divisors of periods.hyperperiod, when it is used
};
