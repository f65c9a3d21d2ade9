// The experiment subcommand reads its options through CLI11 and refuses
// values that describe no run; the utilisation steps include both ends.
#include "experiment/ExperimentOptions.h"

#include <gtest/gtest.h>

namespace {

// Parses the words after the program name; returns CLI11's error text, or
// an empty text when they were accepted.
std::string parse(std::vector<std::string> words, ExperimentOptions& options) {
  CLI::App app("test");
  addExperimentCommand(app, options);
  std::reverse(words.begin(), words.end());  // CLI11 takes them last first
  try {
    app.parse(words);
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  // Words that select no subcommand return "no subcommand" rather than empty text, so such a test
  // cannot pass unnoticed.
  return app.got_subcommand("experiment") ? "" : "no subcommand";
}

TEST(ExperimentOptions, DefaultsDescribeTheUsualRun) {
  ExperimentOptions options;
  ASSERT_EQ(parse({"experiment"}, options), "");
  EXPECT_EQ(options.tasks, 10);
  EXPECT_EQ(options.sets, 1000);
  // 0.5 to 1.0 by 0.05 gives 11 steps, and 11 times 1000 sets makes 11000.
  EXPECT_EQ(options.stepCount(), 11);
  EXPECT_EQ(options.totalSets(), 11000);
  EXPECT_EQ(options.periods.shortest, 10);
  EXPECT_EQ(options.periods.longest, 1000);
  EXPECT_EQ(options.periods.hyperperiod, 1000);  // divisors of 1,000 unless --periods
  EXPECT_EQ(options.output, "experiment.csv");
  EXPECT_EQ(options.shardCount, 1);
  EXPECT_EQ(options.jobs, 0);
}

TEST(ExperimentOptions, ReadsEveryOption) {
  ExperimentOptions options;
  ASSERT_EQ(parse({"experiment", "-t", "5", "--utilisation-from", "0.2", "--utilisation-to", "0.4",
                   "--utilisation-step", "0.1", "--sets", "7", "--periods", "20:200", "--granularity", "10",
                   "--seed", "18446744073709551615", "-o", "out.csv", "--shard", "2/4", "-j", "3"},
                  options),
            "");
  EXPECT_EQ(options.tasks, 5);
  // 0.2 to 0.4 by 0.1 gives a quotient of about 2, so 2 + 1 = 3 steps.
  EXPECT_EQ(options.stepCount(), 3);
  EXPECT_EQ(options.sets, 7);
  EXPECT_EQ(options.periods.shortest, 20);
  EXPECT_EQ(options.periods.longest, 200);
  EXPECT_EQ(options.periods.granularity, 10);
  EXPECT_EQ(options.periods.hyperperiod, 0);  // --periods replaces the divisors of 1,000
  // The largest uint64_t value must be accepted, not taken as out of range.
  EXPECT_EQ(options.seed, 18446744073709551615ULL);
  EXPECT_EQ(options.output, "out.csv");
  EXPECT_EQ(options.shardIndex, 2);
  EXPECT_EQ(options.shardCount, 4);
  EXPECT_EQ(options.jobs, 3);
}

TEST(ExperimentOptions, ReadsHyperperiodAndMerge) {
  ExperimentOptions options;
  // The one --merge flag takes all three names that follow it.
  ASSERT_EQ(parse({"experiment", "--hyperperiod", "1000", "--merge", "a.csv", "b.csv", "c.csv"}, options), "");
  EXPECT_EQ(options.periods.hyperperiod, 1000);
  EXPECT_EQ(options.merge, (std::vector<std::string>{"a.csv", "b.csv", "c.csv"}));
}

TEST(ExperimentOptions, WriteSetNamesItsFileAfterTheSet) {
  ExperimentOptions options;
  // 10079 is within the default run's 11000 sets, so check() accepts it and no -o is given, so the
  // output is named after it.
  ASSERT_EQ(parse({"experiment", "--write-set", "10079"}, options), "");
  EXPECT_EQ(options.writeSet, 10079);
  EXPECT_EQ(options.output, "set-10079.in");
  ExperimentOptions named;
  ASSERT_EQ(parse({"experiment", "--write-set", "3", "-o", "three.in"}, named), "");
  EXPECT_EQ(named.output, "three.in");
}

TEST(ExperimentOptions, PoliciesAndDeadlinesChooseTheColumns) {
  ExperimentOptions plain;
  ASSERT_EQ(parse({"experiment", "--policy", "rm"}, plain), "");
  EXPECT_FALSE(plain.layout().grouped);  // the columns of runs before policies

  ExperimentOptions policies;
  ASSERT_EQ(parse({"experiment", "--policy", "edf,rm,dm"}, policies), "");
  EXPECT_EQ(policies.policies, (std::vector<Policy>{Policy::kEdf, Policy::kRm, Policy::kDm}));
  EXPECT_TRUE(policies.layout().grouped);

  ExperimentOptions deadlines;
  ASSERT_EQ(parse({"experiment", "--deadlines", "0.25:1"}, deadlines), "");
  EXPECT_EQ(deadlines.deadlines.least, 0.25);
  EXPECT_EQ(deadlines.deadlines.most, 1.0);
  EXPECT_TRUE(deadlines.layout().grouped);  // rm alone, but not the old sets
}

// One step case: the utilisation range, the steps expected and the target of the run's last set.
struct StepCase {
  double from, to, step;
  long long steps;
  double last;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.from << " to " << c.to << " by " << c.step; }

class StepTest : public testing::TestWithParam<StepCase> {};

TEST_P(StepTest, IncludesBothEndsWithoutDrift) {
  StepCase c = GetParam();
  ExperimentOptions options;
  options.utilisationFrom = c.from;
  options.utilisationTo = c.to;
  options.utilisationStep = c.step;
  // With 3 sets per step, totalSets() - 1 is the last set of the last step and set 2 is the last
  // set of step 0.
  options.sets = 3;
  EXPECT_EQ(options.stepCount(), c.steps);
  EXPECT_DOUBLE_EQ(options.targetUtilisation(options.totalSets() - 1), c.last);
  // Set 2 is still in step 0, so its target must equal from exactly, not merely nearly.
  EXPECT_EQ(options.targetUtilisation(2), c.from);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest,
                         testing::Values(StepCase{0.5, 1.0, 0.05, 11, 1.0}, StepCase{0.1, 0.3, 0.1, 3, 0.3},
                                         StepCase{0.7, 0.7, 0.1, 1, 0.7}, StepCase{0.5, 0.99, 0.05, 10, 0.95},
                                         StepCase{0.01, 1.0, 0.01, 100, 1.0}));

// One refused command line: its test name, the words and the exact CLI11 message.
struct BadWords {
  const char* name;
  std::vector<std::string> words;
  const char* message;
};

void PrintTo(const BadWords& c, std::ostream* out) { *out << c.name; }

class BadWordsTest : public testing::TestWithParam<BadWords> {};

TEST_P(BadWordsTest, AreRefused) {
  // Fresh options for each case, so no value read by an earlier case carries over.
  ExperimentOptions options;
  EXPECT_EQ(parse(GetParam().words, options), GetParam().message);
}

// Messages from a single option's check carry CLI11's "--option:" prefix; those from check()
// through the final callback, such as steps_reversed and step_too_fine, have none. In
// set_outside_the_run, --sets 2 times the default 11 steps makes 22 sets, so 22 is one past the
// last. shard_beyond_long_long is too large for long long and so gets the out-of-range message
// from readPair.
INSTANTIATE_TEST_SUITE_P(
    Words, BadWordsTest,
    testing::Values(
        BadWords{"shard_index_too_large", {"experiment", "--shard", "4/4"}, "--shard: '4/4': expected 0 <= I < N <= 1000000"},
        BadWords{"shard_not_a_fraction", {"experiment", "--shard", "2"}, "--shard: '2' is not of the form I/N"},
        BadWords{"periods_reversed", {"experiment", "--periods", "100:10"},
                 "--periods: '100:10': expected 1 <= MIN <= MAX <= 2147483647"},
        BadWords{"periods_with_text", {"experiment", "--periods", "10:100x"},
                 "--periods: '10:100x' is not of the form MIN:MAX"},
        BadWords{"both_period_kinds", {"experiment", "--periods", "10:100", "--hyperperiod", "100"},
                 "--periods excludes --hyperperiod"},
        BadWords{"no_tasks", {"experiment", "-t", "0"},
                 "--tasks: '0' is out of range; expected a whole number from 1 to 1000"},
        BadWords{"tasks_beyond_memory", {"experiment", "--tasks", "2000000000"},
                 "--tasks: '2000000000' is out of range; expected a whole number from 1 to 1000"},
        BadWords{"step_zero", {"experiment", "--utilisation-step", "0"},
                 "--utilisation-step: '0': expected a number above 0 and at most 1000"},
        BadWords{"utilisation_infinite", {"experiment", "--utilisation-to", "inf"},
                 "--utilisation-to: 'inf' is not a finite number"},
        BadWords{"utilisation_beyond_double", {"experiment", "--utilisation-to", "1e400"},
                 "--utilisation-to: '1e400' is not a finite number"},
        BadWords{"utilisation_not_a_number", {"experiment", "--utilisation-from", "0.5x"},
                 "--utilisation-from: '0.5x' is not a number"},
        BadWords{"step_too_fine", {"experiment", "--utilisation-step", "1e-300"},
                 "utilisations from 0.5 to 1 by 1e-300 are more than 10000 steps; expected a larger "
                 "--utilisation-step"},
        BadWords{"steps_reversed", {"experiment", "--utilisation-to", "0.4"},
                 "--utilisation-to 0.4 is below --utilisation-from 0.5"},
        BadWords{"more_than_the_tasks_hold", {"experiment", "--tasks", "2", "--utilisation-to", "2.5"},
                 "utilisation 2.5 cannot be shared among 2 tasks of at most 1 each; expected --utilisation-to at "
                 "most the number of tasks"},
        BadWords{"sets_overflowing", {"experiment", "--sets", "9223372036854775807"},
                 "--sets: '9223372036854775807' is out of range; expected a whole number from 1 to 1000000000"},
        BadWords{"sets_with_letters", {"experiment", "--sets", "10abc"}, "--sets: '10abc' is not a whole number"},
        BadWords{"shard_count_overflowing", {"experiment", "--shard", "0/9223372036854775807"},
                 "--shard: '0/9223372036854775807': expected 0 <= I < N <= 1000000"},
        BadWords{"shard_beyond_long_long", {"experiment", "--shard", "0/99999999999999999999"},
                 "--shard: '0/99999999999999999999' is out of range"},
        BadWords{"seed_negative", {"experiment", "--seed", "-1"},
                 "--seed: '-1' is not a whole number from 0 to 18446744073709551615"},
        BadWords{"seed_beyond_64_bits", {"experiment", "--seed", "18446744073709551616"},
                 "--seed: '18446744073709551616' is out of range; expected a whole number from 0 to "
                 "18446744073709551615"},
        BadWords{"set_outside_the_run", {"experiment", "--sets", "2", "--write-set", "22"},
                 "--write-set 22 is not in the run of 22 sets; expected 0 to 21"},
        BadWords{"set_of_a_merge", {"experiment", "--write-set", "2", "--merge", "a.csv"},
                 "--merge excludes --write-set"},
        BadWords{"policy_unknown", {"experiment", "--policy", "rm,llf"},
                 "--policy: 'llf' is not a policy; expected a list of rm, dm and edf such as rm,edf"},
        BadWords{"policy_twice", {"experiment", "--policy", "edf,rm,edf"},
                 "--policy: edf is listed twice; expected each policy once"},
        BadWords{"policy_list_open", {"experiment", "--policy", "rm,"},
                 "--policy: 'rm,': expected a list of rm, dm and edf such as rm,edf"},
        BadWords{"deadlines_from_zero", {"experiment", "--deadlines", "0:1"},
                 "--deadlines: '0:1': expected A:B with 0 < A <= B <= 1, the deadlines' range as fractions of the "
                 "period"},
        BadWords{"deadlines_beyond_period", {"experiment", "--deadlines", "0.5:1.5"},
                 "--deadlines: '0.5:1.5': expected A:B with 0 < A <= B <= 1, the deadlines' range as fractions of "
                 "the period"},
        BadWords{"deadlines_one_number", {"experiment", "--deadlines", "0.5"},
                 "--deadlines: '0.5': expected A:B with 0 < A <= B <= 1, the deadlines' range as fractions of the "
                 "period"},
        BadWords{"jobs_too_many", {"experiment", "--jobs", "1025"},
                 "--jobs: '1025' is out of range; expected a whole number from 0 to 1024"}),
    [](const testing::TestParamInfo<BadWords>& info) { return info.param.name; });

}  // namespace
