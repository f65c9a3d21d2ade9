// Ctrl+C (SIGINT), SIGTERM and a hang-up (SIGHUP) end plenvar with 128 + the
// signal in every phase, without a crash, without Allegro's own signal
// message and without changing an output file: while it waits to open the
// task set, during a long analysis, while it composes the chart, during the
// simulation and while it saves the chart. A hang-up ignored at the start
// (nohup) stays ignored.
#include "base/Signals.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <thread>

#include "base/Format.h"
#include "view/Viewer.h"
#include "chart/Chart.h"
#include "testing/TestSupport.h"

namespace {

// One task of period 200000: two million ticks to simulate, so plenvar is
// still far from writing anything when the signal comes.
const char* kLongHorizon = "periodic 200000 1 255 0 0\n";

// 4,000 tasks of period 100 whose response times take many iterations each
// (the first task leaves 1% of the processor): tens of seconds of analysis.
std::string longAnalysis() {
  std::string text = "periodic 1 0.99 0 0 0\n";
  for (int i = 1; i < 4000; ++i) text += "periodic 100 0.00025 0 0 0\n";
  return text;
}

// A chart of 1,000,000 x 80 pixels: a BMP of 240 MB, saved in more than a
// hundred blocks, so the signal comes while it is being written.
const char* kLargeImage = "periodic 100000 1 255 0 0\n";

// 4,000 rows of 1000 x 50 pixels: a chart of 400 MB, drawn row by row.
const long long kChartBytes = 4000LL * 1000 * 50 * 2;
std::string manyRows() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "periodic 100 0.00025 0 0 0\n";
  return text;
}

struct StopCase {
  const char* name;
  int signal;
  int status;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopSignalTest : public testing::TestWithParam<StopCase> {};

// How a run that was sent a stop signal ended.
struct StoppedRun {
  ProgramRun run;
  bool hung = false;  // still running 30 s after the first signal; then killed
};

// AddressSanitizer holds freed memory back in a quarantine, so that the
// analysis's freed vectors alone would pass makingTheChart's threshold; the
// child of a sanitized test gives memory back as plenvar itself does.
void keepNoFreedMemory() {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string noQuarantine = std::string(options ? options : "") + ":quarantine_size_mb=0";
  setenv("ASAN_OPTIONS", noQuarantine.c_str(), 1);
#endif
}

// Starts plenvar on view.in without a display, waits until ready(pid) says
// that the phase under test is under way, then sends the signal every 50 ms
// (one that comes just before a wait begins would not end the wait) until
// plenvar ends.
StoppedRun stopPlenvar(int signal, const std::function<bool(pid_t)>& ready) {
  pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    keepNoFreedMemory();
    int input = open("/dev/null", O_RDONLY);
    int output = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    execl(PLENVAR_BINARY, "plenvar", "view", static_cast<char*>(nullptr));
    _exit(127);
  }
  StoppedRun stopped;
  int status = 0;
  auto poll = std::chrono::milliseconds(10);
  while (waitpid(child, &status, WNOHANG) == 0 && !ready(child)) std::this_thread::sleep_for(poll);
  auto first = std::chrono::steady_clock::now();
  auto nextSignal = first;
  while (waitpid(child, &status, WNOHANG) == 0) {
    auto now = std::chrono::steady_clock::now();
    if (now - first > std::chrono::seconds(30)) {
      stopped.hung = true;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    if (now >= nextSignal) {
      kill(child, signal);
      nextSignal = now + std::chrono::milliseconds(50);
    }
    std::this_thread::sleep_for(poll);
  }
  stopped.run = collectRun(status);
  return stopped;
}

// The handlers are in place once plenvar has said that it has no window.
bool windowLineWritten(pid_t) { return readFile(".stderr").find('\n') != std::string::npos; }

// The first tasks' verdicts have reached standard output (in blocks of 4 KB).
bool analysisUnderWay(pid_t) { return readFile(".stdout").find("\tTask(") != std::string::npos; }

// The process holds half of the chart's pixels: it is clearing the chart or
// drawing the rows into it.
bool makingTheChart(pid_t child) {
  long long pages = 0;
  long long resident = 0;
  std::ifstream(format("/proc/%d/statm", static_cast<int>(child))) >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) > kChartBytes / 2;
}

// The chart is being saved: its temporary file has been made.
bool savingTheChart(pid_t) {
  glob_t found;
  bool saving = glob("view.bmp.*.tmp", 0, nullptr, &found) == 0;
  globfree(&found);
  return saving;
}

// Every view.* file but the task set: the outputs and their temporary files.
std::vector<std::string> outputFiles() {
  std::vector<std::string> files;
  glob_t found;
  if (glob("view.*", 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      if (std::string(found.gl_pathv[i]) != "view.in") files.push_back(found.gl_pathv[i]);
    }
  }
  globfree(&found);
  return files;
}

// The output files of an earlier run, which a stopped run must leave as they are.
void writeOldOutputs() {
  writeFile("view.bmp", "old image\n");
  writeFile("view.out", "old report\n");
}

void expectOldOutputs() {
  EXPECT_EQ(readFile("view.bmp"), "old image\n");
  EXPECT_EQ(readFile("view.out"), "old report\n");
  EXPECT_EQ(outputFiles().size(), 2u) << "a temporary file was left";
}

TEST_P(StopSignalTest, WholeProgramEndsCleanlyWithoutFiles) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", kLongHorizon);
  StoppedRun stopped = stopPlenvar(c.signal, windowLineWritten);
  EXPECT_FALSE(stopped.hung);
  EXPECT_EQ(stopped.run.status, c.status);
  EXPECT_EQ(stopped.run.err, kNoWindow);
  EXPECT_EQ(stopped.run.out.find("Writting"), std::string::npos) << stopped.run.out;
  EXPECT_TRUE(outputFiles().empty()) << outputFiles()[0];
}

// A task set that is a named pipe no one writes to keeps open() waiting: the
// signal must end the wait, not only set a flag that no loop reads.
TEST_P(StopSignalTest, WaitingToOpenTheTaskSetEnds) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  ASSERT_EQ(mkfifo("view.in", 0644), 0);
  writeOldOutputs();
  StoppedRun stopped = stopPlenvar(c.signal, windowLineWritten);
  EXPECT_FALSE(stopped.hung) << "still waiting to open the task set";
  EXPECT_EQ(stopped.run.status, c.status);
  EXPECT_EQ(stopped.run.err, kNoWindow);
  EXPECT_EQ(stopped.run.out, "");
  expectOldOutputs();
}

// The response-time test stops at its next iteration: no verdict on the
// whole set and no horizon are printed.
TEST_P(StopSignalTest, LongAnalysisStops) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", longAnalysis());
  writeOldOutputs();
  StoppedRun stopped = stopPlenvar(c.signal, analysisUnderWay);
  EXPECT_FALSE(stopped.hung);
  EXPECT_EQ(stopped.run.status, c.status);
  EXPECT_EQ(stopped.run.err, kNoWindow);
  EXPECT_EQ(stopped.run.out.find("Accurate:"), std::string::npos) << "the analysis ran to its end";
  EXPECT_EQ(stopped.run.out.find("timeSize"), std::string::npos);
  expectOldOutputs();
}

// Making a chart of 4,000 rows takes a while; it stops at the next row
// (EveryPhaseStopsAtItsNextStep checks that the phase throws Stopped; here
// the whole program ends with the status and writes nothing).
TEST_P(StopSignalTest, MakingTheChartStops) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", manyRows());
  writeOldOutputs();
  StoppedRun stopped = stopPlenvar(c.signal, makingTheChart);
  EXPECT_FALSE(stopped.hung);
  EXPECT_EQ(stopped.run.status, c.status);
  EXPECT_EQ(stopped.run.err, kNoWindow);
  EXPECT_NE(stopped.run.out.find("timeSize"), std::string::npos) << "stopped before the chart";
  EXPECT_EQ(stopped.run.out.find("Execution finished"), std::string::npos) << "the simulation ran";
  EXPECT_EQ(stopped.run.out.find("Writting"), std::string::npos);
  expectOldOutputs();
}

// Saving stops at its next block: no file is put in place, the temporary
// file is removed and the report, which comes after the chart, is not
// written.
TEST_P(StopSignalTest, SavingTheChartStops) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", kLargeImage);
  writeOldOutputs();
  StoppedRun stopped = stopPlenvar(c.signal, savingTheChart);
  EXPECT_FALSE(stopped.hung);
  EXPECT_EQ(stopped.run.status, c.status);
  EXPECT_EQ(stopped.run.err, kNoWindow);
  EXPECT_NE(stopped.run.out.find("Execution finished"), std::string::npos) << "stopped before the saving";
  EXPECT_EQ(stopped.run.out.find("Writting"), std::string::npos);
  expectOldOutputs();
}

// The signal is recorded before the simulation starts, so its tick loop
// must stop at once: no tick runs, and close() gives
// the status without writing either file.
TEST_P(StopSignalTest, SimulationStopsAtItsNextTick) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", kLongHorizon);
  EXPECT_EXIT(
      {
        if (!std::freopen("stdout.txt", "w", stdout)) std::_Exit(2);
        unsetenv("DISPLAY");
        Viewer viewer("view");
        std::raise(c.signal);
        bool stopped = false;
        try {
          viewer.run();
        } catch (const Stopped&) {
          stopped = viewer.simulator->currentTime == 0.0;
        }
        std::fflush(stdout);
        std::_Exit(stopped ? viewer.close() : 1);
      },
      testing::ExitedWithCode(c.status), "");
  EXPECT_NE(readFile("stdout.txt").find("timeSize 200000\n"), std::string::npos);
  EXPECT_EQ(readFile("stdout.txt").find("Execution finished"), std::string::npos);
  EXPECT_TRUE(outputFiles().empty()) << outputFiles()[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         testing::Values(StopCase{"SIGINT", SIGINT, 130}, StopCase{"SIGTERM", SIGTERM, 143},
                                         StopCase{"SIGHUP", SIGHUP, 129}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Under nohup the hang-ups sent all through the run change nothing: it ends
// as it would have, with both files.
TEST(StopSignal, HangUpIgnoredAtTheStartStaysIgnored) {
  ScratchDirectory scratch;
  writeFile("view.in", "periodic 20000 1 255 0 0\n");
  sighandler_t previous = signal(SIGHUP, SIG_IGN);
  StoppedRun run = stopPlenvar(SIGHUP, windowLineWritten);
  signal(SIGHUP, previous);
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.run.status, 0);
  EXPECT_EQ(run.run.err, kNoWindow);
  EXPECT_NE(run.run.out.find("Writting view.bmp...\nWritting view.out...\n"), std::string::npos) << run.run.out;
  EXPECT_EQ(outputFiles().size(), 2u);
}

// A phase that is one step of a built task set.
struct PhaseCase {
  const char* name;
  std::function<void(LoadedSet&)> phase;
};

// With a signal pending, each phase throws Stopped before it has done its
// work, and close() writes nothing.
TEST(StopSignal, EveryPhaseStopsAtItsNextStep) {
  const PhaseCase cases[] = {
      {"reading the file", [](LoadedSet& t) { TaskSetReader::read("phase.in", t.transcript); }},
      {"the tests", [](LoadedSet& t) { analyseTaskSet(t.taskSet, t.transcript); }},
      {"making the rows", [](LoadedSet& t) { Simulator simulator(t.taskSet, t.transcript); }},
      {"the simulation", [](LoadedSet& t) { t.simulator.run(); }},
      {"making the chart, its background first", [](LoadedSet& t) { Chart chart(t.taskSet); }},
  };
  ScratchDirectory scratch;
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::unique_ptr<LoadedSet> loaded = loadTaskSet("phase", "periodic 5 1 255 0 0\nperiodic 8 2 0 0 255\n");
          catchStopSignals();
          std::raise(SIGTERM);
          try {
            c.phase(*loaded);
          } catch (const Stopped&) {
            std::_Exit(3);
          }
          std::_Exit(0);
        },
        testing::ExitedWithCode(3), "");
  }
}

}  // namespace
