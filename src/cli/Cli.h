// The command line: parses the arguments with CLI11 into Settings, answers
// --help and --version, and turns every usage error into one line on
// standard error and status 2. A bare `plenvar` keeps its historical usage
// line and status 1, since scripts rely on it.
#pragma once

#include <string>
#include <memory>

#include "cli/Settings.h"

namespace CLI {
class App;
}

class Cli {
 public:
  // Returned by parse() when the task sets are to be run.
  static constexpr int kRun = -1;

  // Fills settings from the arguments. Returns kRun, or the exit status once
  // help, the version or a usage message has been printed.
  int parse(int argc, char** argv);

  // Prints "plenvar: PROBLEM" and the pointer to --help on standard error and
  // returns the status of a usage error, 2. PROBLEM is shown as given.
  static int usageError(const std::string& problem);
  // The command line's whole definition: every option and the experiment
  // subcommand, with the help's wording, groups and format, filling settings
  // when parsed. The bash completion is generated from it (plenvar_completion),
  // so the two cannot drift.
  static std::unique_ptr<CLI::App> makeApp(Settings& settings);

  Settings settings;  // what the command line asked for; defaults until parse()
};
