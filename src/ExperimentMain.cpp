// plenvar-experiment: `plenvar experiment` as a program of its own, with the
// program's judge, until the subcommand is part of plenvar's command line.
// The shard test and the benchmarks' users run it.
#include <CLI/CLI.hpp>

#include "Experiment.h"
#include "Signals.h"

int main(int argc, char* argv[]) {
  catchStopSignals();
  CLI::App app("plenvar experiment: schedulability of random task sets", "plenvar-experiment");
  ExperimentOptions options;
  addExperimentCommand(app, options);
  app.require_subcommand(1);
  CLI11_PARSE(app, argc, argv);
  return runExperiment(options, judgeTaskSet);
}
