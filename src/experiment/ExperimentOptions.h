// The settings of `plenvar experiment` and the subcommand that fills them
// from the command line. Set k of a run is set k % sets of utilisation step
// k / sets, so k alone tells a shard or a merge everything about a set.
// Every number has an upper limit, far beyond any real run, so that no
// product of them can overflow and no option can ask for memory that is not
// there.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "experiment/ExperimentCsv.h"
#include "experiment/TaskSetGenerator.h"

struct ExperimentOptions {
  static constexpr int kMostTasks = 1000;                 // tasks per set
  static constexpr long long kMostSets = 1000000000;      // sets per utilisation step
  static constexpr long long kMostSteps = 10000;          // utilisation steps
  static constexpr long long kMostShards = 1000000;       // N of --shard I/N

  int tasks = 10;                   // tasks per set
  double utilisationFrom = 0.5;     // target utilisation of the first step
  double utilisationTo = 1.0;       // the last step's target is at most this (inclusive)
  double utilisationStep = 0.05;    // between the targets of two steps
  long long sets = 1000;            // sets per utilisation step
  // Where periods come from: by default among the divisors of 1,000, which
  // keeps every hyperperiod at most 1,000 and so the simulation short;
  // --periods draws them log-uniformly instead.
  PeriodChoice periods{10, 1000, 1, 1000};
  // Each set is judged under each of these policies, in this order.
  std::vector<Policy> policies{Policy::kRm};
  // --deadlines A:B draws deadlines below the periods; by default each is its period.
  DeadlineChoice deadlines;
  std::uint64_t seed = 1;           // the run's seed; set k depends only on it and k
  std::string output = "experiment.csv";  // where the CSV goes; "-" for standard output
  long long shardIndex = 0;         // this process makes the sets with k % shardCount == shardIndex
  long long shardCount = 1;         // how many shards the run is split into
  int jobs = 0;                     // worker threads; 0 for one per core
  std::vector<std::string> merge;   // CSV files of shards to merge instead of running sets
  long long writeSet = -1;          // when 0 or more, the set to write as a task-set file instead of running

  // Number of utilisation steps: from + i * step for every whole i that stays
  // within to (a millionth of a step is allowed for rounding); kMostSteps + 1
  // for any number above kMostSteps.
  long long stepCount() const;
  // Sets in the whole run, over every shard.
  long long totalSets() const { return stepCount() * sets; }
  // The target utilisation of set k, computed as from + i * step so that it
  // does not drift.
  double targetUtilisation(long long k) const;
  // The CSV's columns for these policies and deadlines.
  CsvLayout layout() const;
  // Throws std::invalid_argument, naming the options and what is expected,
  // when the utilisations describe no run: the last step below the first,
  // more than kMostSteps steps, or a target more than the tasks can share;
  // or when the set to write is not in the run.
  void check() const;
};

// Registers the `experiment` subcommand and its options on app, filling
// options when it is parsed; app.got_subcommand("experiment") tells whether
// it was given. Every value is checked against its limits, and a run's
// options against each other, as CLI11 usage errors.
void addExperimentCommand(CLI::App& app, ExperimentOptions& options);
