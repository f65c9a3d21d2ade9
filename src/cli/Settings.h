// What the command line asks for: the task sets to run and how to run them.
// Cli fills it; Run and the viewer read it. A new option is one field here
// and one line in Cli.
#pragma once

#include <string>
#include <vector>

#include "experiment/ExperimentOptions.h"
#include "model/Policy.h"
#include "model/Protocol.h"
#include "view/Outputs.h"

struct Settings {
  std::vector<std::string> taskSets;  // TASKSET arguments as given: NAME, NAME.in or a path to either
  std::string outputDir;              // -o: directory for the output files; empty: beside each NAME.in
  bool noWindow = false;              // -n: never try to open a window (default: try)
  bool quiet = false;                 // -q: no warnings or notes on standard error (default: shown)
  bool exactClock = false;            // --exact-clock: time counted exactly (default: the drifting clock)
  Policy policy = Policy::kRm;        // --policy: how the job that runs is chosen (default: rate-monotonic)
  Protocol protocol = Protocol::kNone;  // --protocol: how sections lock their resources (default: plainly)
  bool failOnMiss = false;            // --fail-on-miss: status 3 when a deadline was missed (default: 0)
  Outputs outputs;                    // the files besides NAME.out
  bool experiment = false;            // the experiment subcommand was given
  ExperimentOptions experimentOptions;  // its options
};
