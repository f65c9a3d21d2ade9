/*
 * Reads the options of `plenvar experiment` from the command line into an ExperimentOptions and
 * works out the run's shape from them. addExperimentCommand registers each option with CLI11.
 * Plain numbers pass through validators that check their text and range before CLI11 stores them,
 * while the compound forms (--periods, --policy, --deadlines, --shard) are parsed by callbacks
 * that write straight into the options. After every option is read, the final callback names the
 * default output for --write-set and runs check(), turning std::invalid_argument into a CLI11
 * validation error; a merge skips that check. stepCount and targetUtilisation turn a set index k
 * into its utilisation step and target.
 */
#include "experiment/ExperimentOptions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "base/Format.h"
#include "experiment/ExperimentCsv.h"
#include "experiment/ExperimentJudge.h"
#include "input/TaskSetFile.h"

long long ExperimentOptions::stepCount() const {
  // A step that is not above 0 (NaN included) or a reversed range gives 1 step; check() reports
  // the reversed range itself.
  if (!(utilisationStep > 0.0) || utilisationTo < utilisationFrom) return 1;
  // Example: 0.5 to 1.0 by 0.05 gives a quotient of about 10, which floors to 10, plus 1 makes 11
  // steps. The added 1e-6 keeps a quotient a hair under a whole number from losing the last step.
  double steps = std::floor((utilisationTo - utilisationFrom) / utilisationStep + 1e-6) + 1;
  // The cap is applied while the value is still a double, so a step such as 1e-300 gives
  // kMostSteps + 1 and the cast never sees a value beyond long long.
  return steps > kMostSteps ? kMostSteps + 1 : static_cast<long long>(steps);
}

double ExperimentOptions::targetUtilisation(long long k) const {
  // k / sets is integer division, giving the step index; with sets 3, sets 0 to 2 are at from and
  // set 5 is at from + step. Multiplying the index, rather than adding step repeatedly, keeps
  // rounding error from building up.
  return utilisationFrom + static_cast<double>(k / sets) * utilisationStep;
}

CsvLayout ExperimentOptions::layout() const {
  // grouped is false only when the policies are exactly {rm} and deadlines are not drawn.
  return {policies, policies != std::vector<Policy>{Policy::kRm} || deadlines.drawn()};
}

void ExperimentOptions::check() const {
  // This must come before the steps check: a reversed range makes stepCount() return 1 and would
  // pass it.
  if (utilisationTo < utilisationFrom) {
    throw std::invalid_argument(format("--utilisation-to %s is below --utilisation-from %s",
                                       shortestDouble(utilisationTo).c_str(), shortestDouble(utilisationFrom).c_str()));
  }
  if (stepCount() > kMostSteps) {
    throw std::invalid_argument(format("utilisations from %s to %s by %s are more than %lld steps; expected a "
                                       "larger --utilisation-step",
                                       shortestDouble(utilisationFrom).c_str(), shortestDouble(utilisationTo).c_str(),
                                       shortestDouble(utilisationStep).c_str(), kMostSteps));
  }
  // The first set of the last step has the largest target. Example: 2 tasks, 0.5 to 2.5 by 0.05
  // gives 41 steps and a last target of 0.5 + 40 * 0.05 = 2.5, which is above 2.
  double last = targetUtilisation((stepCount() - 1) * sets);
  if (last > tasks) {
    throw std::invalid_argument(format("utilisation %s cannot be shared among %d tasks of at most 1 each; "
                                       "expected --utilisation-to at most the number of tasks",
                                       shortestDouble(last).c_str(), tasks));
  }
  // writeSet stays -1 when --write-set is absent, so only a given set is checked. With --sets 2
  // the default 11 steps make 22 sets, so 22 is one too many.
  if (writeSet >= totalSets()) {
    throw std::invalid_argument(format("--write-set %lld is not in the run of %lld sets; expected 0 to %lld", writeSet,
                                       totalSets(), totalSets() - 1));
  }
}

namespace {

// The text as a message shows it: quoted, shortened and escaped.
std::string shown(const std::string& text) { return TaskSetFile::quoted(text); }

// Reads the whole text as a number of this type; false when it is not one
// (error is then std::errc::invalid_argument) or is out of the type's range.
template <typename Number>
bool readWhole(const std::string& text, Number& value, std::errc& error) {
  const char* end = text.data() + text.size();
  // from_chars takes no leading spaces and no plus sign, and for an unsigned type no minus sign;
  // text it leaves unread counts as invalid_argument.
  auto result = std::from_chars(text.data(), end, value);
  error = result.ptr == end ? result.ec : std::errc::invalid_argument;
  return error == std::errc();
}

// A whole number from least to most, in plain digits (a minus sign only
// where least is below 0).
CLI::Validator wholeNumber(long long least, long long most) {
  return CLI::Validator(
      [least, most](std::string& text) {
        long long value = 0;
        std::errc error{};
        // Only text that is not a number gets this message; a number beyond long long
        // (result_out_of_range) falls through to the range message together with values outside
        // least to most.
        if (!readWhole(text, value, error) && error == std::errc::invalid_argument) {
          return format("%s is not a whole number", shown(text).c_str());
        }
        if (error != std::errc() || value < least || value > most) {
          return format("%s is out of range; expected a whole number from %lld to %lld", shown(text).c_str(), least,
                        most);
        }
        return std::string();
      },
      format("%lld to %lld", least, most));
}

// A seed: any 64-bit unsigned number, in plain digits; "-1" is refused
// rather than read as 2^64 - 1.
const CLI::Validator kSeed(
    [](std::string& text) {
      std::uint64_t value = 0;
      std::errc error{};
      // Reading as uint64_t is what refuses "-1": from_chars takes no minus sign for an unsigned
      // type, so it is not a whole number rather than out of range.
      if (readWhole(text, value, error)) return std::string();
      if (error == std::errc::invalid_argument) {
        return format("%s is not a whole number from 0 to %llu", shown(text).c_str(),
                      static_cast<unsigned long long>(UINT64_MAX));
      }
      return format("%s is out of range; expected a whole number from 0 to %llu", shown(text).c_str(),
                    static_cast<unsigned long long>(UINT64_MAX));
    },
    "0 to 2^64 - 1");

// A finite number above 0 and at most most.
CLI::Validator positiveNumber(double most) {
  return CLI::Validator(
      [most](std::string& text) {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // Empty text is checked first because strtod then reads nothing, and end points at the
        // terminator, which would pass the *end test; that test catches trailing text such as
        // "0.5x".
        if (text.empty() || *end != 0) return format("%s is not a number", shown(text).c_str());
        // Beyond the largest double (1e400) strtod gives infinity.
        if (!std::isfinite(value)) return format("%s is not a finite number", shown(text).c_str());
        // Written as !(value > 0.0) so that 0 and negatives fail.
        if (!(value > 0.0) || value > most) {
          return format("%s: expected a number above 0 and at most %g", shown(text).c_str(), most);
        }
        return std::string();
      },
      format("above 0, at most %g", most));
}

// Reads "A<separator>B" as two whole numbers, or throws a CLI11 error naming
// the option and the form expected.
void readPair(const std::string& text, char separator, const char* option, const char* form, long long& first,
              long long& second) {
  std::size_t at = text.find(separator);
  std::errc error{};
  // The && stops at the first part that fails, so error holds that part's reason. A missing
  // separator leaves error unset, which gives the form message: "2" for --shard is not of the form
  // I/N.
  bool read = at != std::string::npos && readWhole(text.substr(0, at), first, error) &&
              readWhole(text.substr(at + 1), second, error);
  if (!read && error == std::errc::result_out_of_range) {
    throw CLI::ValidationError(option, format("%s is out of range", shown(text).c_str()));
  }
  if (!read) throw CLI::ValidationError(option, format("%s is not of the form %s", shown(text).c_str(), form));
}

void readPeriods(const std::string& text, ExperimentOptions& options) {
  long long shortest = 0, longest = 0;
  readPair(text, ':', "--periods", "MIN:MAX", shortest, longest);
  // MAX is checked against INT_MAX while still a long long, before the narrowing casts below.
  if (shortest < 1 || longest < shortest || longest > INT_MAX) {
    throw CLI::ValidationError("--periods", format("%s: expected 1 <= MIN <= MAX <= %d", shown(text).c_str(), INT_MAX));
  }
  options.periods.shortest = static_cast<int>(shortest);
  options.periods.longest = static_cast<int>(longest);
  // A hyperperiod of 0 marks that periods come from MIN:MAX rather than from divisors;
  // --hyperperiod excludes --periods, so it cannot set it again.
  options.periods.hyperperiod = 0;
}

// "rm,dm,edf": each policy once, in the order to judge them.
void readPolicies(const std::string& text, ExperimentOptions& options) {
  std::vector<Policy> policies;
  std::stringstream names(text);
  // getline yields no empty last name for a trailing comma, so "rm," reads as just rm; the check
  // after the loop catches it instead.
  for (std::string name; std::getline(names, name, ',');) {
    Policy policy = Policy::kRm;
    if (!policyOfName(name, policy)) {
      throw CLI::ValidationError("--policy", format("%s is not a policy; expected a list of rm, dm and edf such as "
                                                    "rm,edf", shown(name).c_str()));
    }
    if (std::find(policies.begin(), policies.end(), policy) != policies.end()) {
      throw CLI::ValidationError("--policy", format("%s is listed twice; expected each policy once", name.c_str()));
    }
    policies.push_back(policy);
  }
  // policies.empty() is tested first, so text.back() is never called on an empty text.
  if (policies.empty() || text.back() == ',') {
    throw CLI::ValidationError("--policy", format("%s: expected a list of rm, dm and edf such as rm,edf",
                                                  shown(text).c_str()));
  }
  options.policies = policies;
}

// "A:B", two fractions of the period with 0 < A <= B <= 1.
void readDeadlines(const std::string& text, ExperimentOptions& options) {
  std::size_t at = text.find(':');
  char* end = nullptr;
  double least = std::strtod(text.c_str(), &end);
  // A must end exactly at the colon; "0.5" has no colon and fails here.
  bool read = at != std::string::npos && end == text.c_str() + at;
  double most = read ? std::strtod(text.c_str() + at + 1, &end) : 0.0;
  // at + 1 < text.size() refuses an empty B, as in "0.5:": strtod would read 0 there and stop at
  // the terminator, passing *end == 0.
  read = read && at + 1 < text.size() && *end == 0;
  // Written with ! around the comparisons, so a NaN bound fails as well.
  if (!read || !(least > 0.0 && least <= most && most <= 1.0)) {
    throw CLI::ValidationError("--deadlines", format("%s: expected A:B with 0 < A <= B <= 1, the deadlines' "
                                                     "range as fractions of the period", shown(text).c_str()));
  }
  options.deadlines = {least, most};
}

void readShard(const std::string& text, ExperimentOptions& options) {
  // readPair writes straight into the options and throws on text that is not I/N; the range check
  // then refuses, for example, 4/4 or 0/0.
  readPair(text, '/', "--shard", "I/N", options.shardIndex, options.shardCount);
  if (options.shardCount < 1 || options.shardCount > ExperimentOptions::kMostShards || options.shardIndex < 0 ||
      options.shardIndex >= options.shardCount) {
    throw CLI::ValidationError("--shard", format("%s: expected 0 <= I < N <= %lld", shown(text).c_str(),
                                                 ExperimentOptions::kMostShards));
  }
}

// The options of a run checked against each other, once all are read.
void checkRun(const ExperimentOptions& options) {
  // A merge runs no sets, so its utilisation and write-set options are not checked against each
  // other.
  if (!options.merge.empty()) return;
  try {
    options.check();
  } catch (const std::invalid_argument& error) {
    // Raised without an option name, since the fault is in several options together; CLI11 then
    // shows the bare message.
    throw CLI::ValidationError(error.what());
  }
}

}  // namespace

void addExperimentCommand(CLI::App& app, ExperimentOptions& options) {
  CLI::App* command = app.add_subcommand("experiment", "Judge random task sets; plenvar experiment --help");
  // A set's utilisation cannot exceed its task count, as each task takes at most 1, so the most
  // tasks bounds every utilisation option.
  const double kMostUtilisation = ExperimentOptions::kMostTasks;
  command->add_option("-t,--tasks", options.tasks, "tasks per set")
      ->check(wholeNumber(1, ExperimentOptions::kMostTasks))->capture_default_str();
  command->add_option("--utilisation-from", options.utilisationFrom, "target utilisation of the first step")
      ->check(positiveNumber(kMostUtilisation))->capture_default_str();
  command->add_option("--utilisation-to", options.utilisationTo, "the last step's target is at most this")
      ->check(positiveNumber(kMostUtilisation))->capture_default_str();
  command->add_option("--utilisation-step", options.utilisationStep, "between two steps")
      ->check(positiveNumber(kMostUtilisation))->capture_default_str();
  command->add_option("--sets", options.sets, "sets per utilisation step")
      ->check(wholeNumber(1, ExperimentOptions::kMostSets))->capture_default_str();
  CLI::Option* periods = command->add_option_function<std::string>(
      "--periods", [&options](const std::string& text) { readPeriods(text, options); },
      format("periods drawn log-uniformly from MIN to MAX (a set whose hyperperiod is above %lld is not simulated)",
             kLongestSimulatedHyperperiod));
  periods->type_name("MIN:MAX");
  command->add_option("--granularity", options.periods.granularity, "periods are multiples of this")
      ->check(wholeNumber(1, INT_MAX))->capture_default_str();
  command->add_option("--hyperperiod", options.periods.hyperperiod, "periods drawn among the divisors of H (default 1000)")
      ->type_name("H")->check(wholeNumber(1, INT_MAX))->excludes(periods);
  command->add_option_function<std::string>(
      "--policy", [&options](const std::string& text) { readPolicies(text, options); },
      "judge each set under each of these policies: rm, dm, edf (default rm)")->type_name("LIST");
  command->add_option_function<std::string>(
      "--deadlines", [&options](const std::string& text) { readDeadlines(text, options); },
      "draw each deadline from A to B times its period (default: the period)")->type_name("A:B");
  command->add_option("--seed", options.seed, "the run's seed")->check(kSeed)->capture_default_str();
  command->add_option("-o,--output", options.output, "the CSV file, - for standard output")->capture_default_str();
  command->add_option_function<std::string>(
      "--shard", [&options](const std::string& text) { readShard(text, options); },
      "make only the sets with k % N = I")->type_name("I/N");
  command->add_option("-j,--jobs", options.jobs, "worker threads (default: one per core)")
      ->check(wholeNumber(0, 1024));
  CLI::Option* merge =
      command->add_option("--merge", options.merge, "merge the CSV files of shards into the CSV of one run")
          ->type_name("FILES")->expected(1, -1);
  CLI::Option* writeSet =
      command->add_option("--write-set", options.writeSet, "write set K of the run as a task-set file (default set-K.in)")
          ->type_name("K")->check(wholeNumber(0, ExperimentOptions::kMostSteps * ExperimentOptions::kMostSets - 1))
          ->excludes(merge);
  // The final callback runs after every option is read, whatever order they came in, so the
  // default name and the cross checks see all values. -o keeps its own name over set-K.in.
  command->final_callback([&options, command, writeSet] {
    if (writeSet->count() > 0 && command->count("--output") == 0) options.output = format("set-%lld.in", options.writeSet);
    checkRun(options);
  });
}
