#include "experiment/ExperimentOptions.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "experiment/ExperimentJudge.h"
#include "base/Format.h"

long long ExperimentOptions::stepCount() const {
  if (!(utilisationStep > 0.0) || utilisationTo < utilisationFrom) return 1;
  return static_cast<long long>(std::floor((utilisationTo - utilisationFrom) / utilisationStep + 1e-6)) + 1;
}

double ExperimentOptions::targetUtilisation(long long k) const {
  return utilisationFrom + static_cast<double>(k / sets) * utilisationStep;
}

namespace {

// Reads "A<separator>B" as two whole numbers, or throws a CLI11 error naming
// the option and the form expected.
void readPair(const std::string& text, char separator, const char* option, const char* form, long long& first,
              long long& second) {
  char extra = 0;
  std::string pattern = format("%%lld%c%%lld%%c", separator);
  if (std::sscanf(text.c_str(), pattern.c_str(), &first, &second, &extra) != 2) {
    throw CLI::ValidationError(option, format("'%s' is not of the form %s", text.c_str(), form));
  }
}

void readPeriods(const std::string& text, ExperimentOptions& options) {
  long long shortest = 0, longest = 0;
  readPair(text, ':', "--periods", "MIN:MAX", shortest, longest);
  if (shortest < 1 || longest < shortest || longest > INT_MAX) {
    throw CLI::ValidationError("--periods", format("'%s': expected 1 <= MIN <= MAX <= %d", text.c_str(), INT_MAX));
  }
  options.periods.shortest = static_cast<int>(shortest);
  options.periods.longest = static_cast<int>(longest);
  options.periods.hyperperiod = 0;
}

void readShard(const std::string& text, ExperimentOptions& options) {
  readPair(text, '/', "--shard", "I/N", options.shardIndex, options.shardCount);
  if (options.shardCount < 1 || options.shardIndex < 0 || options.shardIndex >= options.shardCount) {
    throw CLI::ValidationError("--shard", format("'%s': expected 0 <= I < N", text.c_str()));
  }
}

const CLI::Validator kAboveZero(
    [](std::string& text) {
      char* end = nullptr;
      double value = std::strtod(text.c_str(), &end);
      return *end == 0 && value > 0.0 ? std::string() : format("'%s': expected a number above 0", text.c_str());
    },
    "ABOVE 0");

const CLI::Range kWhole(1, INT_MAX);

}  // namespace

void addExperimentCommand(CLI::App& app, ExperimentOptions& options) {
  CLI::App* command = app.add_subcommand("experiment", "Judge random task sets; plenvar experiment --help");
  command->add_option("-t,--tasks", options.tasks, "tasks per set")->check(kWhole)->capture_default_str();
  command->add_option("--utilisation-from", options.utilisationFrom, "target utilisation of the first step")
      ->check(kAboveZero)->capture_default_str();
  command->add_option("--utilisation-to", options.utilisationTo, "the last step's target is at most this")
      ->check(kAboveZero)->capture_default_str();
  command->add_option("--utilisation-step", options.utilisationStep, "between two steps")
      ->check(kAboveZero)->capture_default_str();
  command->add_option("--sets", options.sets, "sets per utilisation step")->check(CLI::Range(1LL, LLONG_MAX))
      ->capture_default_str();
  CLI::Option* periods = command->add_option_function<std::string>(
      "--periods", [&options](const std::string& text) { readPeriods(text, options); },
      format("periods drawn log-uniformly from MIN to MAX (a set whose hyperperiod is above %lld is not simulated)",
             kLongestSimulatedHyperperiod));
  periods->type_name("MIN:MAX");
  command->add_option("--granularity", options.periods.granularity, "periods are multiples of this")
      ->check(kWhole)->capture_default_str();
  command->add_option("--hyperperiod", options.periods.hyperperiod, "periods drawn among the divisors of H (default 1000)")
      ->type_name("H")->check(kWhole)->excludes(periods);
  command->add_option("--seed", options.seed, "the run's seed")->capture_default_str();
  command->add_option("-o,--output", options.output, "the CSV file, - for standard output")->capture_default_str();
  command->add_option_function<std::string>(
      "--shard", [&options](const std::string& text) { readShard(text, options); },
      "make only the sets with k % N = I")->type_name("I/N");
  command->add_option("-j,--jobs", options.jobs, "worker threads (default: one per core)")
      ->check(CLI::Range(0, 1024));
  command->add_option("--merge", options.merge, "merge the CSV files of shards into the CSV of one run")
      ->type_name("FILES")->expected(1, -1);
}
