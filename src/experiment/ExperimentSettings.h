// The settings that shape the sets of an experiment, as the first line of
// its CSV: the program's version and the options that make the same sets,
//   # plenvar 1.0 experiment --tasks 10 --utilisation-from 0.5 ... --seed 1
// so that the line can be pasted after `plenvar` to run it again. A merge
// compares the lines of its shards and learns from them how many sets the
// whole run has. Where the work is split (--shard, --jobs) and where it is
// written are not settings: every shard of a run has the same line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "experiment/ExperimentOptions.h"

class ExperimentSettings {
 public:
  // The settings of a run with these options, made by this build.
  explicit ExperimentSettings(const ExperimentOptions& options);

  // Reads a line written by line(); throws std::invalid_argument saying
  // what is wrong.
  static ExperimentSettings parse(const std::string& line);

  // The line, without its newline.
  std::string line() const;

  // The options that the settings give, the others at their defaults.
  ExperimentOptions options() const;

  // What differs from other, with where each was read: "a.csv has --tasks
  // 10 but b.csv has --tasks 5"; an empty text when nothing does.
  std::string difference(const ExperimentSettings& other, const std::string& here, const std::string& there) const;

 private:
  ExperimentSettings() = default;

  std::string version;                                       // of the program that made the sets
  std::vector<std::pair<std::string, std::string>> values;  // option and value, in a fixed order
};
