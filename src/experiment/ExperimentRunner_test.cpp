// The runner writes the same CSV for the same seed whatever the number of
// threads and however the sets finish, shards merge to the single run, and
// Ctrl+C leaves whole rows in k order.
#include "experiment/ExperimentRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include "base/Signals.h"
#include "experiment/ExperimentMerge.h"
#include "experiment/ExperimentSettings.h"
#include "testing/TestSupport.h"

namespace {

ExperimentOptions smallRun() {
  ExperimentOptions options;
  options.tasks = 5;
  options.utilisationFrom = 0.6;
  options.utilisationTo = 0.9;
  options.utilisationStep = 0.1;
  options.sets = 40;
  options.seed = 99;
  options.periods.hyperperiod = 1000;  // short simulations
  options.jobs = 3;
  return options;
}

// The program's judge, slowed down for some sets so that later sets often
// finish before earlier ones.
Verdict unevenJudge(const std::vector<GeneratedTask>& tasks, Policy policy) {
  if (tasks[0].period % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return judgeTaskSet(tasks, policy);
}

std::string runToText(const ExperimentOptions& options, const Judge& judge, ExperimentSummary* summary = nullptr) {
  ExperimentRunner runner(options, judge);
  std::string text = ExperimentSettings(options).line() + "\n" + csvHeader() + "\n";
  ExperimentSummary local;
  ExperimentProgress progress(runner.shardSets(), false);
  runner.run([&text](const std::string& rows) { return !(text += rows).empty(); }, summary ? *summary : local,
             progress);
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

TEST(ExperimentRunner, SameSeedGivesTheSameCsvOnAnyNumberOfThreads) {
  ExperimentOptions options = smallRun();
  options.jobs = 1;
  std::string single = runToText(options, judgeTaskSet);
  options.jobs = 4;
  EXPECT_EQ(runToText(options, unevenJudge), single);
  std::vector<std::string> lines = linesOf(single);
  ASSERT_EQ(lines.size(), 2u + 4 * 40);
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(parseCsvLine(lines[i]).k, static_cast<long long>(i - 2));
  options.seed = 100;
  EXPECT_NE(runToText(options, judgeTaskSet), single);
}

TEST(ExperimentRunner, RowsCarryTheSetsTargetAndVerdict) {
  ExperimentOptions options = smallRun();
  ExperimentRunner runner(options, judgeTaskSet);
  TaskSetGenerator generator(options.tasks, options.periods);
  for (long long k : {0LL, 39LL, 40LL, 159LL}) {
    ExperimentRow row = runner.makeRow(k);
    std::vector<GeneratedTask> tasks = generator.generate(99, k, row.targetUtilisation);
    EXPECT_EQ(row.k, k);
    EXPECT_DOUBLE_EQ(row.targetUtilisation, 0.6 + (k / 40) * 0.1);
    EXPECT_EQ(row.verdicts[0].responseTimeAccepted, judgeTaskSet(tasks).responseTimeAccepted);
    EXPECT_EQ(row.hyperperiod, hyperperiodOf(tasks));
    EXPECT_NEAR(row.actualUtilisation, row.targetUtilisation, TaskSetGenerator::kLargestMiss);
  }
}

TEST(ExperimentRunner, FourShardsMergeToTheSingleRun) {
  ScratchDirectory scratch;
  ExperimentOptions options = smallRun();
  options.sets = 25;  // 100 sets: the shards differ in size
  std::string single = runToText(options, judgeTaskSet);
  std::vector<std::string> files;
  options.shardCount = 4;
  for (int shard = 3; shard >= 0; --shard) {
    options.shardIndex = shard;
    std::string text = runToText(options, unevenJudge);
    for (const std::string& line : linesOf(text)) {
      if (line != csvHeader() && line[0] != '#') {
        EXPECT_EQ(parseCsvLine(line).k % 4, shard);
      }
    }
    files.push_back("shard" + std::to_string(shard) + ".csv");
    writeFile(files.back(), text);
  }
  ExperimentSummary merged, direct;
  EXPECT_EQ(mergeShardFiles(files, merged), single);
  options.shardCount = 1;
  options.shardIndex = 0;
  runToText(options, judgeTaskSet, &direct);
  EXPECT_EQ(merged.table(), direct.table());
}

TEST(ExperimentRunner, ShardSizesAddUpToTheRun) {
  ExperimentOptions options = smallRun();
  options.sets = 7;
  options.shardCount = 5;
  long long sum = 0;
  for (int shard = 0; shard < 5; ++shard) {
    options.shardIndex = shard;
    sum += ExperimentRunner(options, judgeTaskSet).shardSets();
  }
  EXPECT_EQ(sum, 28);
  options.shardCount = 40;
  options.shardIndex = 30;
  EXPECT_EQ(ExperimentRunner(options, judgeTaskSet).shardSets(), 0);
}

TEST(ExperimentRunner, AJudgesFailureEndsTheRun) {
  ExperimentOptions options = smallRun();
  auto failing = [](const std::vector<GeneratedTask>& tasks, Policy) -> Verdict {
    if (tasks[0].period < 50) throw std::runtime_error("judge failed");
    return judgeTaskSet(tasks);
  };
  EXPECT_THROW(runToText(options, failing), std::runtime_error);
}

// A write that fails (a full disk) ends the run: every worker stops after
// its current set and is joined, and no row counts as written.
TEST(ExperimentRunner, AFailedWriteEndsTheRun) {
  ExperimentOptions options = smallRun();
  options.jobs = 4;
  std::atomic<bool> writeFailed{false};
  std::atomic<int> judged{0};
  // Every set but set 0 waits for the failed write, so that the run cannot
  // end before it.
  std::vector<GeneratedTask> first =
      TaskSetGenerator(options.tasks, options.periods).generate(options.seed, 0, options.utilisationFrom);
  auto waiting = [&](const std::vector<GeneratedTask>& tasks, Policy) {
    ++judged;
    bool setZero = std::equal(tasks.begin(), tasks.end(), first.begin(), first.end(),
                              [](const GeneratedTask& a, const GeneratedTask& b) {
                                return a.period == b.period && a.computation == b.computation;
                              });
    while (!setZero && !writeFailed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return judgeTaskSet(tasks);
  };
  ExperimentRunner runner(options, waiting);
  ExperimentSummary summary;
  ExperimentProgress progress(runner.shardSets(), false);
  long long written = runner.run(
      [&](const std::string&) {
        writeFailed = true;
        return false;
      },
      summary, progress);
  EXPECT_EQ(written, 0);
  EXPECT_LT(judged, runner.shardSets());
}

// In a child process, so that the signal stays there: the judge raises
// SIGINT on its 30th set of 160, and the run writes to stopped.csv.
int runStoppedChild() {
  pid_t child = fork();
  if (child == 0) {
    catchStopSignals();
    std::atomic<int> judged{0};
    auto interrupting = [&judged](const std::vector<GeneratedTask>& tasks, Policy policy) {
      if (++judged == 30) std::raise(SIGINT);
      return unevenJudge(tasks, policy);
    };
    ExperimentOptions options = smallRun();
    std::ofstream out("stopped.csv");
    out << csvHeader() << "\n";
    ExperimentRunner runner(options, interrupting);
    ExperimentSummary summary;
    ExperimentProgress progress(runner.shardSets(), false);
    long long written = runner.run([&out](const std::string& rows) { return !!(out << rows); }, summary, progress);
    out.close();
    _exit(stopSignal() == SIGINT && written < runner.shardSets() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExperimentRunner, CtrlCLeavesWholeSortedRows) {
  ScratchDirectory scratch;
  ASSERT_EQ(runStoppedChild(), 0) << "the run did not stop early on SIGINT";
  std::string text = readFile("stopped.csv");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = linesOf(text);
  EXPECT_EQ(lines[0], csvHeader());
  // Up to 30 sets were judged, three of them perhaps after the signal.
  EXPECT_LE(lines.size(), 1u + 32);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(parseCsvLine(lines[i]).k, static_cast<long long>(i - 1));
}

}  // namespace
