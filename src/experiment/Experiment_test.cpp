// runExperiment as the program calls it: the CSV file and the summary of a
// run, a merge of shard files, and its messages and statuses.
#include "experiment/Experiment.h"

#include "base/Format.h"
#include "experiment/ExperimentCsv.h"
#include "experiment/ExperimentSummary.h"
#include "testing/TestSupport.h"

namespace {

// Three steps, 0.7, 0.8 and 0.9, of 20 sets each: 60 rows. A fixed hyperperiod and two jobs.
ExperimentOptions tinyRun() {
  ExperimentOptions options;
  options.tasks = 4;
  options.utilisationFrom = 0.7;
  options.utilisationTo = 0.9;
  options.utilisationStep = 0.1;
  options.sets = 20;
  options.periods.hyperperiod = 1000;
  options.output = "run.csv";
  options.jobs = 2;
  return options;
}

// A judge whose verdicts are easy to count: the bound accepts every set, the
// response-time test the sets with an even first period, the simulation none.
Verdict countableJudge(const std::vector<GeneratedTask>& tasks, Policy) {
  // missedJobs 3 marks every set as simulated, so all 20 of a step count as simulated.
  return {true, tasks[0].period % 2 == 0, false, 3, 0.25};
}

TEST(RunExperiment, WritesTheCsvAndPrintsTheSummary) {
  ScratchDirectory scratch;
  testing::internal::CaptureStdout();
  int status = runExperiment(tinyRun(), countableJudge);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  std::string csv = readFile("run.csv");
  std::stringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  // The first line is the settings line; output and jobs leave no trace in it.
  EXPECT_EQ(line, "# plenvar " PLENVAR_VERSION
                  " experiment --tasks 4 --utilisation-from 0.7 --utilisation-to 0.9 --utilisation-step 0.1 --sets 20 "
                  "--hyperperiod 1000 --seed 1");
  std::getline(lines, line);
  // The CSV header follows the settings line.
  EXPECT_EQ(line, csvHeader());
  // Indexed by k / 20: rows 0 to 19 belong to step 0.7, and so on.
  long long even[3] = {0, 0, 0};
  double actual[3] = {0, 0, 0};
  long long k = 0;
  for (; std::getline(lines, line); ++k) {
    ExperimentRow row = parseCsvLine(line);
    // Rows come in k order from 0, even though two jobs share the work.
    EXPECT_EQ(row.k, k);
    EXPECT_EQ(row.verdicts[0].missedJobs, 3);
    even[k / 20] += row.verdicts[0].responseTimeAccepted;
    actual[k / 20] += row.actualUtilisation;
  }
  EXPECT_EQ(k, 60);
  // Standard output first names the file being written, then prints the table.
  std::string expected =
      "Writting run.csv...\n"
      "utilisation  actual      sets  bound [95%]           response-time [95%]   simulated  simulation [95%]\n";
  const char* targets[] = {"0.7", "0.8", "0.9"};
  for (int step = 0; step < 3; ++step) {
    // The response-time share depends on the drawn periods, so it is computed from the tallies.
    Share responseTime = wilsonShare(even[step], 20);
    // The bound accepts all 20: 1.000 [0.839, 1.000]. The simulation accepts none of 20: 0.000
    // [0.000, 0.161].
    expected += format("%-11s  %6.4f        20  1.000 [0.839, 1.000]  %.3f [%.3f, %.3f]         20  0.000 [0.000, "
                       "0.161]\n",
                       targets[step], actual[step] / 20, responseTime.ratio, responseTime.low, responseTime.high);
  }
  EXPECT_EQ(printed, expected);
}

// Sets not simulated (missedJobs -1) leave their cells empty; the summary's
// simulation share is over the others, and a warning counts them.
TEST(RunExperiment, SetsNotSimulatedAreLeftOut) {
  ScratchDirectory scratch;
  auto judge = [](const std::vector<GeneratedTask>& tasks, Policy) {
    // Sets with an odd first period get missedJobs -1, meaning not simulated.
    bool simulated = tasks[0].period % 2 == 0;
    return Verdict{true, true, simulated, simulated ? 0 : -1, 0.5};
  };
  ExperimentOptions options = tinyRun();
  // A single step, 0.7.
  options.utilisationTo = 0.7;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(runExperiment(options, judge), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  std::string warned = testing::internal::GetCapturedStderr();
  std::stringstream lines(readFile("run.csv"));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  long long odd = 0;
  while (std::getline(lines, line)) {
    // A row whose last three cells are empty.
    bool empty = line.size() > 3 && line.compare(line.size() - 3, 3, ",,,") == 0;
    EXPECT_EQ(empty, !parseCsvLine(line).verdicts[0].simulated()) << line;
    odd += empty;
  }
  // Without an odd period the test would prove nothing.
  ASSERT_GT(odd, 0);
  // The simulated count, right-aligned in 9, is followed by the simulation share, which is 1.000
  // because every simulated set is accepted.
  EXPECT_NE(printed.find(format("%9lld  1.000 [", 20 - odd)), std::string::npos) << printed;
  // The warning names the count of unsimulated sets on standard error.
  EXPECT_EQ(warned, format("plenvar experiment: warning: %lld sets were not simulated, as their hyperperiod is above "
                           "100000; the simulation's share is over the sets simulated (their cells in the CSV are "
                           "empty)\n",
                           odd));
}

// No set simulated: n/a, not a share of 0.
TEST(RunExperiment, NoSetSimulatedIsNotApplicable) {
  ScratchDirectory scratch;
  auto judge = [](const std::vector<GeneratedTask>&, Policy) { return Verdict{true, true, false, -1, 0.0}; };
  ExperimentOptions options = tinyRun();
  options.utilisationTo = 0.7;
  // With output "-", standard output is captured and dropped, and the table is looked for on
  // standard error.
  options.output = "-";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(runExperiment(options, judge), 0);
  testing::internal::GetCapturedStdout();
  std::string summary = testing::internal::GetCapturedStderr();
  // A simulated count of 0, right-aligned in 9, followed by n/a.
  EXPECT_NE(summary.find("        0  n/a\n"), std::string::npos) << summary;
}

// One run of three shards, merged, must match the single run in both file and table.
TEST(RunExperiment, MergeOfShardFilesIsTheSingleRun) {
  ScratchDirectory scratch;
  ExperimentOptions options = tinyRun();
  testing::internal::CaptureStdout();
  ASSERT_EQ(runExperiment(options, countableJudge), 0);
  std::string singleSummary = testing::internal::GetCapturedStdout();
  options.shardCount = 3;
  for (int shard = 0; shard < 3; ++shard) {
    options.shardIndex = shard;
    options.output = "shard" + std::to_string(shard) + ".csv";
    testing::internal::CaptureStdout();
    ASSERT_EQ(runExperiment(options, countableJudge), 0);
    testing::internal::GetCapturedStdout();
  }
  // Listed out of shard order; the merged file must still come out in k order.
  options.merge = {"shard2.csv", "shard0.csv", "shard1.csv"};
  options.output = "merged.csv";
  testing::internal::CaptureStdout();
  ASSERT_EQ(runExperiment(options, countableJudge), 0);
  // The same summary, after the line that names the file written.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writting merged.csv...\n" + singleSummary.substr(singleSummary.find('\n') + 1));
  // The merged file is byte for byte the single run's file.
  EXPECT_EQ(readFile("merged.csv"), readFile("run.csv"));
}

struct Failure {
  const char* name;
  ExperimentOptions options;
  std::string message;  // the one line on standard error, or its start up to the name of a temporary file
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

// tinyRun altered by a lambda without captures, which converts to the function pointer.
ExperimentOptions with(void (*change)(ExperimentOptions&)) {
  ExperimentOptions options = tinyRun();
  change(options);
  return options;
}

class FailureTest : public testing::TestWithParam<Failure> {};

TEST_P(FailureTest, EndsWithStatusOneAndAMessage) {
  ScratchDirectory scratch;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runExperiment(GetParam().options, countableJudge), 1);
  std::string err = testing::internal::GetCapturedStderr();
  // Only the start is compared: the message for an unwritable output goes on to name a temporary
  // file.
  EXPECT_EQ(err.substr(0, GetParam().message.size()), GetParam().message);
  // Exactly one line on standard error.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // A failed run leaves no temporary file behind.
  EXPECT_FALSE(temporaryFilesLeft());
}

// 4.5 exceeds 4 tasks of at most 1 each. 0.5 is below 0.7. The output directory does not exist.
// The merge names a missing file.
INSTANTIATE_TEST_SUITE_P(
    Runs, FailureTest,
    testing::Values(
        Failure{"more_than_the_tasks_hold", with([](ExperimentOptions& o) { o.utilisationTo = 4.5; }),
                "plenvar experiment: utilisation 4.5 cannot be shared among 4 tasks of at most 1 each; expected "
                "--utilisation-to at most the number of tasks\n"},
        Failure{"steps_reversed", with([](ExperimentOptions& o) { o.utilisationTo = 0.5; }),
                "plenvar experiment: --utilisation-to 0.5 is below --utilisation-from 0.7\n"},
        Failure{"output_unwritable", with([](ExperimentOptions& o) { o.output = "no/such/dir.csv"; }),
                "Cannot write no/such/dir.csv: No such file or directory (creating dir.csv."},
        Failure{"merge_of_nothing_readable", with([](ExperimentOptions& o) { o.merge = {"gone.csv"}; }),
                "plenvar experiment: cannot read gone.csv: No such file or directory\n"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
