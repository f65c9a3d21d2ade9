#include "experiment/Experiment.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "model/Clock.h"
#include "experiment/ExperimentMerge.h"
#include "experiment/ExperimentRunner.h"
#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"

namespace {

void checkUtilisations(const ExperimentOptions& options) {
  if (options.utilisationTo < options.utilisationFrom) {
    throw std::invalid_argument(format("--utilisation-to %.17g is below --utilisation-from %.17g",
                                       options.utilisationTo, options.utilisationFrom));
  }
  double last = options.targetUtilisation((options.stepCount() - 1) * options.sets);
  if (last > options.tasks) {
    throw std::invalid_argument(format("utilisation %.17g cannot be shared among %d tasks of at most 1 each; "
                                       "expected --utilisation-to at most the number of tasks",
                                       last, options.tasks));
  }
}

// The summary goes to standard output, unless the CSV does.
void printSummary(const ExperimentOptions& options, const ExperimentSummary& summary) {
  std::fputs(summary.table().c_str(), options.output == "-" ? stderr : stdout);
  if (summary.unsimulated() > 0) {
    warn(format("plenvar experiment: warning: %lld sets were not simulated, as their hyperperiod is above %lld; the simulation column counts "
                "them as not accepted (missedJobs -1 in the CSV)",
                summary.unsimulated(), kLongestSimulatedHyperperiod));
  }
}

void writeWhole(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text << std::flush;
    return;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error(format("cannot write %s", path.c_str()));
}

int mergeShards(const ExperimentOptions& options) {
  ExperimentSummary summary;
  writeWhole(options.output, mergeShardFiles(options.merge, summary));
  printSummary(options, summary);
  return 0;
}

int runSets(const ExperimentOptions& options, const Judge& judge) {
  checkUtilisations(options);
  ExperimentRunner runner(options, judge);
  std::ofstream file;
  if (options.output != "-") {
    file.open(options.output, std::ios::binary);
    if (!file) throw std::runtime_error(format("cannot write %s", options.output.c_str()));
  }
  std::ostream& out = options.output == "-" ? std::cout : file;
  out << csvHeader() << "\n";
  ExperimentSummary summary;
  ExperimentProgress progress(runner.shardSets(), isatty(STDERR_FILENO));
  runner.run(out, summary, progress);
  printSummary(options, summary);
  if (stopSignal()) return 128 + stopSignal();
  return 0;
}

}  // namespace

int runExperiment(const ExperimentOptions& options, const Judge& judge) {
  // The simulation judges in the textbook's time, as --exact-clock does.
  Clock::useExact(true);
  try {
    if (!options.merge.empty()) return mergeShards(options);
    return runSets(options, judge);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "plenvar experiment: %s\n", error.what());
    return 1;
  }
}
