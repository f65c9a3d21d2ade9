// runExperiment as the program calls it: the CSV file and the summary of a
// run, a merge of shard files, and its messages and statuses.
#include "experiment/Experiment.h"

#include "experiment/ExperimentCsv.h"
#include "base/Format.h"
#include "testing/TestSupport.h"

namespace {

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
Verdict countableJudge(const std::vector<GeneratedTask>& tasks) {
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
  EXPECT_EQ(line, csvHeader());
  long long even[3] = {0, 0, 0};
  long long k = 0;
  for (; std::getline(lines, line); ++k) {
    ExperimentRow row = parseCsvLine(line);
    EXPECT_EQ(row.k, k);
    EXPECT_EQ(row.verdict.missedJobs, 3);
    even[k / 20] += row.verdict.responseTimeAccepted;
  }
  EXPECT_EQ(k, 60);
  std::string expected = "utilisation      sets  bound  response-time  simulation\n";
  const char* targets[] = {"0.7", "0.8", "0.9"};
  for (int step = 0; step < 3; ++step) {
    expected += format("%-12s %8d  1.000  %13.3f  %10.3f\n", targets[step], 20, even[step] / 20.0, 0.0);
  }
  EXPECT_EQ(printed, expected);
}

// Sets not simulated (missedJobs -1) are counted in a warning after the
// summary, as the simulation column counts them as not accepted.
TEST(RunExperiment, WarnsOfSetsNotSimulated) {
  ScratchDirectory scratch;
  auto judge = [](const std::vector<GeneratedTask>& tasks) {
    bool simulated = tasks[0].period % 2 == 0;
    return Verdict{true, true, simulated, simulated ? 0 : -1, 0.5};
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(runExperiment(tinyRun(), judge), 0);
  testing::internal::GetCapturedStdout();
  std::string warned = testing::internal::GetCapturedStderr();
  std::stringstream lines(readFile("run.csv"));
  std::string line;
  std::getline(lines, line);
  long long odd = 0;
  while (std::getline(lines, line)) odd += parseCsvLine(line).verdict.missedJobs == -1;
  ASSERT_GT(odd, 0);
  EXPECT_EQ(warned, format("plenvar experiment: warning: %lld sets were not simulated, as their hyperperiod is above "
                           "100000; the simulation column counts them as not accepted (missedJobs -1 in the CSV)\n",
                           odd));
}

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
  options.merge = {"shard2.csv", "shard0.csv", "shard1.csv"};
  options.output = "merged.csv";
  testing::internal::CaptureStdout();
  ASSERT_EQ(runExperiment(options, countableJudge), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), singleSummary);
  EXPECT_EQ(readFile("merged.csv"), readFile("run.csv"));
}

struct Failure {
  const char* name;
  ExperimentOptions options;
  std::string message;
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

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
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plenvar experiment: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureTest,
    testing::Values(
        Failure{"more_than_the_tasks_hold", with([](ExperimentOptions& o) { o.utilisationTo = 4.5; }),
                "utilisation 4.5 cannot be shared among 4 tasks of at most 1 each; expected "
                "--utilisation-to at most the number of tasks"},
        Failure{"steps_reversed", with([](ExperimentOptions& o) { o.utilisationTo = 0.5; }),
                "--utilisation-to 0.5 is below --utilisation-from 0.69999999999999996"},
        Failure{"output_unwritable", with([](ExperimentOptions& o) { o.output = "no/such/dir.csv"; }),
                "cannot write no/such/dir.csv"},
        Failure{"merge_of_nothing_readable", with([](ExperimentOptions& o) { o.merge = {"gone.csv"}; }),
                "cannot read gone.csv"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
