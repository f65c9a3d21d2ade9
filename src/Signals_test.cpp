// Ctrl+C (SIGINT) and SIGTERM end plenvar with 128 + the signal, without a
// crash, without Allegro's own signal message and without writing a file.
#include "Signals.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "Interface.h"
#include "TestSupport.h"

namespace {


// One task of period 200000: two million ticks to simulate, so plenvar is
// still far from writing anything when the signal comes.
const char* kLongHorizon = "periodic 200000 1 255 0 0\n";

struct StopCase {
  const char* name;
  int signal;
  int status;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopSignalTest : public testing::TestWithParam<StopCase> {};

// Starts plenvar on view.in without a display, waits for its first line on
// standard error (its handlers are in place by then), sends the signal, and
// collects how it ended.
ProgramRun interruptPlenvar(int signal) {
  int errorPipe[2];
  if (pipe(errorPipe) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    int input = open("/dev/null", O_RDONLY);
    int output = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errorPipe[1], 2);
    close(errorPipe[0]);
    execl(PLENVAR_BINARY, "plenvar", "view", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errorPipe[1]);
  ProgramRun run;
  char c;
  while (read(errorPipe[0], &c, 1) == 1) {
    run.err += c;
    if (c == '\n') break;
  }
  kill(child, signal);
  while (read(errorPipe[0], &c, 1) == 1) run.err += c;
  close(errorPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(".stdout");
  std::remove(".stdout");
  return run;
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

TEST_P(StopSignalTest, WholeProgramEndsCleanlyWithoutFiles) {
  const StopCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile("view.in", kLongHorizon);
  ProgramRun run = interruptPlenvar(c.signal);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, kNoWindow);
  EXPECT_EQ(run.out.find("Writting"), std::string::npos) << run.out;
  EXPECT_TRUE(outputFiles().empty()) << outputFiles()[0];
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
        Interface viewer("view");
        std::raise(c.signal);
        viewer.run();
        bool stopped = viewer.timeLine->currentTime == 0.0f;
        std::fflush(stdout);
        std::_Exit(stopped ? viewer.close() : 1);
      },
      testing::ExitedWithCode(c.status), "");
  EXPECT_NE(readFile("stdout.txt").find("timeSize 200000\n"), std::string::npos);
  EXPECT_EQ(readFile("stdout.txt").find("Execution finished"), std::string::npos);
  EXPECT_TRUE(outputFiles().empty()) << outputFiles()[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         testing::Values(StopCase{"SIGINT", SIGINT, 130}, StopCase{"SIGTERM", SIGTERM, 143}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
