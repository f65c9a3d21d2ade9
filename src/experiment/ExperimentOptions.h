// The settings of `plenvar experiment` and the subcommand that fills them
// from the command line. Set k of a run is set k % sets of utilisation step
// k / sets, so k alone tells a shard or a merge everything about a set.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "experiment/TaskSetGenerator.h"

struct ExperimentOptions {
  int tasks = 10;                   // tasks per set
  double utilisationFrom = 0.5;     // target utilisation of the first step
  double utilisationTo = 1.0;       // the last step's target is at most this (inclusive)
  double utilisationStep = 0.05;    // between the targets of two steps
  long long sets = 1000;            // sets per utilisation step
  // Where periods come from: by default among the divisors of 1,000, which
  // keeps every hyperperiod at most 1,000 and so the simulation short;
  // --periods draws them log-uniformly instead.
  PeriodChoice periods{10, 1000, 1, 1000};
  std::uint64_t seed = 1;           // the run's seed; set k depends only on it and k
  std::string output = "experiment.csv";  // where the CSV goes; "-" for standard output
  long long shardIndex = 0;         // this process makes the sets with k % shardCount == shardIndex
  long long shardCount = 1;         // how many shards the run is split into
  int jobs = 0;                     // worker threads; 0 for one per core
  std::vector<std::string> merge;   // CSV files of shards to merge instead of running sets

  // Number of utilisation steps: from + i * step for every whole i that stays
  // within to (a millionth of a step is allowed for rounding).
  long long stepCount() const;
  // Sets in the whole run, over every shard.
  long long totalSets() const { return stepCount() * sets; }
  // The target utilisation of set k, computed as from + i * step so that it
  // does not drift.
  double targetUtilisation(long long k) const;
};

// Registers the `experiment` subcommand and its options on app, filling
// options when it is parsed; app.got_subcommand("experiment") tells whether
// it was given.
void addExperimentCommand(CLI::App& app, ExperimentOptions& options);
