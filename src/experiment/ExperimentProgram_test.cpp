// `plenvar experiment` as a process meets its environment: a file size
// limit, a memory or thread limit, and the stop signals. The CSV is replaced
// whole or not at all, the rows on standard output are whole, threads that
// cannot start leave the run to the others, and a signal ends the run with
// its summary and status.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "experiment/ExperimentCsv.h"
#include "testing/TestSupport.h"

namespace {

// How the program is started.
struct Launch {
  std::vector<std::string> arguments;       // after "plenvar experiment"
  rlim_t fileSize = RLIM_INFINITY;          // RLIMIT_FSIZE, bytes
  rlim_t addressSpace = RLIM_INFINITY;      // RLIMIT_AS, bytes
  rlim_t processes = RLIM_INFINITY;         // RLIMIT_NPROC, which binds only a user without privileges
  bool ignoreInterrupt = false;             // SIGINT ignored from the start, as in a background job
};

// A user id that no one else's processes use, so that a limit on processes
// counts only plenvar's threads.
const uid_t kLoneUser = 54321;

// Starts plenvar in the current directory, with standard output in .stdout
// and standard error in .stderr.
pid_t start(const Launch& launch) {
  std::vector<std::string> words = {PLENVAR_BINARY, "experiment"};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  pid_t child = fork();
  if (child != 0) return child;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  dup2(open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0666), STDOUT_FILENO);
  dup2(open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666), STDERR_FILENO);
  // Ignored signals stay ignored across exec: the test process's own must not leak in.
  for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(stop, SIG_DFL);
  if (launch.ignoreInterrupt) signal(SIGINT, SIG_IGN);
  rlimit size{launch.fileSize, launch.fileSize}, memory{launch.addressSpace, launch.addressSpace};
  setrlimit(RLIMIT_FSIZE, &size);
  setrlimit(RLIMIT_AS, &memory);
  if (launch.processes != RLIM_INFINITY) {
    rlimit processes{launch.processes, launch.processes};
    setrlimit(RLIMIT_NPROC, &processes);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kLoneUser) != 0 || setuid(kLoneUser) != 0)) _exit(126);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

ProgramRun finish(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return collectRun(status);
}

ProgramRun runExperimentProgram(const Launch& launch) { return finish(start(launch)); }

std::vector<std::string> smallRun(const std::string& output) {
  return {"--tasks", "4", "--sets", "100", "--seed", "3", "--output", output};
}

std::vector<std::string> with(std::vector<std::string> words, std::initializer_list<std::string> more) {
  words.insert(words.end(), more);
  return words;
}

// Every line is the header or a whole row, and the text ends with a newline.
void expectWholeRows(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::stringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("# plenvar ", 0), 0u) << line;
  std::getline(lines, line);
  EXPECT_EQ(line, csvHeader());
  while (std::getline(lines, line)) EXPECT_NO_THROW(parseCsvLine(line)) << line;
}

// The file size limit (as a full disk would) stops the CSV and the merge
// before they are whole: an old file stays as it was, the shard that is
// also the merge's output included, and no temporary file is left.
TEST(ExperimentProgram, FileSizeLimitKeepsTheOldCsv) {
  ScratchDirectory scratch;
  ASSERT_EQ(runExperimentProgram({with(smallRun("s0.csv"), {"--shard", "0/2"})}).status, 0);
  ASSERT_EQ(runExperimentProgram({with(smallRun("s1.csv"), {"--shard", "1/2"})}).status, 0);
  std::string shard = readFile("s0.csv");
  writeFile("run.csv", "old result\n");
  const rlim_t limit = shard.size() + 100;  // the shard fits, the whole run does not
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string file;      // the CSV that must stay
    std::string content;   // as it was
  };
  const Case cases[] = {
      {"a run", smallRun("run.csv"), "run.csv", "old result\n"},
      {"a merge over its first shard", {"--merge", "s0.csv", "s1.csv", "-o", "s0.csv"}, "s0.csv", shard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch{c.arguments};
    launch.fileSize = limit;
    ProgramRun run = runExperimentProgram(launch);
    EXPECT_EQ(run.status, 1);
    std::string expected = "Cannot write " + c.file + ": File too large (writing " + c.file + ".";
    EXPECT_EQ(run.err.substr(0, expected.size()), expected);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(c.file), c.content);
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// On standard output the rows that did not fit are cut off again.
TEST(ExperimentProgram, FileSizeLimitLeavesWholeRowsOnStandardOutput) {
  ScratchDirectory scratch;
  Launch launch{smallRun("-")};
  launch.fileSize = 3000;
  ProgramRun run = runExperimentProgram(launch);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "plenvar experiment: cannot write standard output: File too large\n");
  EXPECT_LE(run.out.size(), 3000u);
  expectWholeRows(run.out);
}

// Threads that cannot start (each needs its stack's address space, and
// counts as a process of its user) leave the run to those that did, with a
// warning: the CSV is that of one thread. When none starts, a clear error.
TEST(ExperimentProgram, ThreadsThatCannotStartLeaveTheRunToTheOthers) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "LeakSanitizer cannot start its own thread under these limits";
#endif
  ScratchDirectory scratch;
  chmod(scratch.path.c_str(), 0777);
  ASSERT_EQ(runExperimentProgram({with(smallRun("one.csv"), {"--jobs", "1"})}).status, 0);
  struct Case {
    const char* what;
    const char* jobs;
    rlim_t addressSpace;
    rlim_t processes;
  };
  const Case cases[] = {
      {"1024 threads in 800 MB", "1024", 800000000, RLIM_INFINITY},
      {"64 threads where 30 processes are allowed", "64", RLIM_INFINITY, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch{with(smallRun("many.csv"), {"--jobs", c.jobs})};
    launch.addressSpace = c.addressSpace;
    launch.processes = c.processes;
    ProgramRun run = runExperimentProgram(launch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(std::string("plenvar experiment: warning: only [0-9]+ of ") +
                                                     c.jobs +
                                                     " worker threads could start \\(Resource temporarily "
                                                     "unavailable\\); the run goes on with them\n")))
        << run.err;
    EXPECT_EQ(readFile("many.csv"), readFile("one.csv"));
    std::remove("many.csv");
  }
  Launch alone{with(smallRun("none.csv"), {"--jobs", "4"})};
  alone.processes = 1;
  ProgramRun run = runExperimentProgram(alone);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "plenvar experiment: cannot start a worker thread: Resource temporarily unavailable\n");
  EXPECT_FALSE(fileExists("none.csv"));
  EXPECT_FALSE(temporaryFilesLeft());
}

// A stop signal while the sets are judged: the summary of the sets judged
// so far, the status of the signal, and the old CSV as it was. SIGINT stops
// the run even when it was ignored at the start, as the main program's does.
TEST(ExperimentProgram, StopSignalsPrintTheSummaryAndKeepTheOldCsv) {
  struct Case {
    const char* what;
    int signal;
    bool ignoredAtStart;
  };
  const Case cases[] = {
      {"Ctrl+C", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"Ctrl+C in a background job", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    writeFile("run.csv", "old result\n");
    // A million sets a step: far more than can be judged before the signal.
    Launch launch{{"--tasks", "4", "--sets", "1000000", "--jobs", "1", "-o", "run.csv"}};
    launch.ignoreInterrupt = c.ignoredAtStart;
    pid_t child = start(launch);
    // The CSV's temporary file shows that the run has begun, its signals caught.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!temporaryFilesLeft() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, c.signal);
    ProgramRun run = finish(child);
    EXPECT_EQ(run.status, 128 + c.signal);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("utilisation ", 0), 0u) << run.out;
    EXPECT_EQ(readFile("run.csv"), "old result\n");
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// Sets written by --write-set are task-set files that plenvar runs, and its
// two tests and its simulation give the verdicts of the set's row in the
// CSV: a sample of a run with sets of every verdict.
TEST(ExperimentProgram, WrittenSetsGiveTheVerdictsOfTheirRows) {
  ScratchDirectory scratch;
  const std::vector<std::string> run = {"experiment", "--tasks", "5", "--utilisation-from", "0.7", "--utilisation-to",
                                        "1", "--utilisation-step", "0.1", "--sets", "15", "--seed", "7"};
  ASSERT_EQ(runPlenvar(with(run, {"-o", "run.csv"})).status, 0);
  std::stringstream lines(readFile("run.csv"));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  int verdicts[3][2] = {};  // bound, response time, simulation: rejected, accepted
  for (long long k = 0; std::getline(lines, line); ++k) {
    if (k % 2) continue;
    SCOPED_TRACE("set " + std::to_string(k));
    ExperimentRow row = parseCsvLine(line);
    ProgramRun written = runPlenvar(with(run, {"--write-set", std::to_string(k)}));
    std::string name = "set-" + std::to_string(k);
    ASSERT_EQ(written.out, "Writting " + name + ".in...\n");
    ProgramRun set = runPlenvar({"-n", "--no-bmp", "--exact-clock", "--json", name});
    ASSERT_EQ(set.status, 0) << set.err;
    bool bound = set.out.find("Sufficient: Accepted scheduling...\n") != std::string::npos;
    bool responseTime = set.out.find("Accurate: Accepted scheduling...\n") != std::string::npos;
    long long missed = 0;
    nlohmann::json report = nlohmann::json::parse(readFile(name + ".json"));
    for (const auto& task : report["tasks"]) {
      missed += task["summary"]["missed"].get<long long>();
    }
    EXPECT_EQ(bound, row.verdicts[0].utilisationAccepted);
    EXPECT_EQ(responseTime, row.verdicts[0].responseTimeAccepted);
    EXPECT_EQ(missed, row.verdicts[0].missedJobs);
    EXPECT_EQ(missed == 0, row.verdicts[0].simulationAccepted);
    ++verdicts[0][bound];
    ++verdicts[1][responseTime];
    ++verdicts[2][missed == 0];
  }
  for (auto& judge : verdicts) {
    EXPECT_GT(judge[0], 0);
    EXPECT_GT(judge[1], 0);
  }
}

// A task set given before the subcommand is not silently dropped.
TEST(ExperimentProgram, RefusesATaskSetBeforeTheSubcommand) {
  ScratchDirectory scratch;
  ProgramRun run = runPlenvar({"-n", "demo", "experiment", "--sets", "3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "plenvar: TASKSET: experiment makes its own task sets; expected no task set before it\n"
            "Try 'plenvar --help'.\n");
  EXPECT_FALSE(fileExists("experiment.csv"));
}

}  // namespace
