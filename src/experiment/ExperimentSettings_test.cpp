// The settings line: the options that make a run's sets, read back to the
// same run, compared setting by setting, and refused when it is no line
// that plenvar writes.
#include "experiment/ExperimentSettings.h"

#include <gtest/gtest.h>

namespace {

// Default options give the five fixed pairs, then --hyperperiod 1000 and --seed 1.
TEST(ExperimentSettings, LineIsTheOptionsThatMakeTheRun) {
  ExperimentOptions options;
  EXPECT_EQ(ExperimentSettings(options).line(),
            "# plenvar " PLENVAR_VERSION " experiment --tasks 10 --utilisation-from 0.5 --utilisation-to 1 "
            "--utilisation-step 0.05 --sets 1000 --hyperperiod 1000 --seed 1");
  options.periods = {20, 200, 10, 0};
  // The largest unsigned 64-bit value; it must appear in full in the line.
  options.seed = 18446744073709551615ULL;
  options.shardIndex = 2;  // where the work goes is no setting
  options.shardCount = 4;
  options.jobs = 3;
  options.output = "shard2.csv";
  // The period range replaces --hyperperiod. The shard, job and output fields set above change
  // nothing in the line.
  EXPECT_EQ(ExperimentSettings(options).line(),
            "# plenvar " PLENVAR_VERSION " experiment --tasks 10 --utilisation-from 0.5 --utilisation-to 1 "
            "--utilisation-step 0.05 --sets 1000 --periods 20:200 --granularity 10 --seed 18446744073709551615");
}

// Policies and deadlines are settings only when not the default, so that
// the line of an rm run without deadlines is what it always was.
TEST(ExperimentSettings, PoliciesAndDeadlinesFollowThePeriods) {
  ExperimentOptions options;
  // Not the default rm alone, so --policy is written, keeping edf before rm.
  options.policies = {Policy::kEdf, Policy::kRm};
  // Written as 0.25:1, since shortestDouble gives 1 for 1.0.
  options.deadlines = {0.25, 1.0};
  std::string line = ExperimentSettings(options).line();
  EXPECT_EQ(line, "# plenvar " PLENVAR_VERSION " experiment --tasks 10 --utilisation-from 0.5 --utilisation-to 1 "
                  "--utilisation-step 0.05 --sets 1000 --hyperperiod 1000 --policy edf,rm --deadlines 0.25:1 --seed 1");
  // Parsing and then options() give back the same policies in the same order, and the same
  // deadline ends.
  ExperimentOptions back = ExperimentSettings::parse(line).options();
  EXPECT_EQ(back.policies, options.policies);
  EXPECT_EQ(back.deadlines.least, 0.25);
  EXPECT_EQ(back.deadlines.most, 1.0);
  // The two lines agree up to --sets and the hyperperiod. They first differ at the sixth pair.
  EXPECT_EQ(ExperimentSettings(options).difference(ExperimentSettings(ExperimentOptions()), "a.csv", "b.csv"),
            "a.csv has --policy edf,rm but b.csv has --seed 1");
}

TEST(ExperimentSettings, ReadBackToTheSameRun) {
  ExperimentOptions options;
  options.tasks = 7;
  options.utilisationFrom = 0.1 + 0.2;  // no short decimal
  options.utilisationTo = 0.9;
  options.utilisationStep = 0.1;
  options.sets = 33;
  options.periods = {10, 100, 5, 0};
  options.seed = 42;
  // A round trip: options to line, line to settings, settings to options.
  ExperimentSettings settings = ExperimentSettings::parse(ExperimentSettings(options).line());
  ExperimentOptions back = settings.options();
  EXPECT_EQ(back.tasks, 7);
  EXPECT_EQ(back.utilisationFrom, options.utilisationFrom);
  // Compares total sets instead of each utilisation field, so steps that are not short decimals
  // still yield the same number of sets.
  EXPECT_EQ(back.totalSets(), options.totalSets());
  EXPECT_EQ(back.periods.granularity, 5);
  // Given --periods, the parser leaves the hyperperiod at 0, which selects the range again.
  EXPECT_EQ(back.periods.hyperperiod, 0);
  EXPECT_EQ(back.seed, 42u);
  // A parsed line and settings built directly from options are equal: an empty text.
  EXPECT_EQ(settings.difference(ExperimentSettings(options), "a", "b"), "");
}

// name labels the test instance; message is the exact what() of the exception.
struct BadLine {
  const char* name;
  std::string line;
  std::string message;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }

class BadSettingsTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadSettingsTest, IsRefused) {
  try {
    ExperimentSettings::parse(GetParam().line);
    // Reached only when parse() returns without throwing.
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

// Built with the build's own version, just as line() writes it.
const std::string kPrefix = "# plenvar " PLENVAR_VERSION " experiment";
// The line of default options. Appending to it shows that a pair the parser accepts can still be
// refused.
const std::string kDefault =
    kPrefix + " --tasks 10 --utilisation-from 0.5 --utilisation-to 1 --utilisation-step 0.05 --sets 1000 "
              "--hyperperiod 1000 --seed 1";

// Each case fails at a different check: missing prefix, wrong command, missing value, the parser's
// range check, an unknown option, and the comparison with the rewritten line for --output.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadSettingsTest,
    testing::Values(
        BadLine{"header_instead", "k,seed,tasks",
                "'k,seed,tasks' is not a settings line; expected '# plenvar VERSION experiment OPTIONS...'"},
        BadLine{"other_command", "# plenvar 1.0 run --tasks 3",
                "'# plenvar 1.0 run --tasks 3' is not a settings line; expected '# plenvar VERSION experiment "
                "OPTIONS...'"},
        BadLine{"value_missing", kPrefix + " --tasks", "the settings line ends after '--tasks'; expected its value"},
        BadLine{"value_refused", kPrefix + " --tasks 0",
                "the settings line has --tasks: '0' is out of range; expected a whole number from 1 to 1000"},
        BadLine{"unknown_option", kPrefix + " --colour red",
                "the settings line has The following arguments were not expected: red --colour"},
        BadLine{"option_of_no_setting", kDefault + " --output x.csv",
                "the settings line is not as plenvar writes it; expected '" + kDefault + "'"}),
    [](const testing::TestParamInfo<BadLine>& info) { return info.param.name; });

TEST(ExperimentSettings, DifferenceNamesTheSettingAndBothValues) {
  ExperimentOptions tenTasks, fiveTasks, otherPeriods;
  fiveTasks.tasks = 5;
  // Hyperperiod 0 switches to the range form. The default range is 10 to 1000, so the pairs differ
  // at the sixth position.
  otherPeriods.periods.hyperperiod = 0;
  ExperimentSettings ten(tenTasks);
  EXPECT_EQ(ten.difference(ExperimentSettings(fiveTasks), "a.csv", "b.csv"),
            "a.csv has --tasks 10 but b.csv has --tasks 5");
  EXPECT_EQ(ten.difference(ExperimentSettings(otherPeriods), "a.csv", "b.csv"),
            "a.csv has --hyperperiod 1000 but b.csv has --periods 10:1000");
}

}  // namespace
