// Ending a run whose display is gone, at each point of the run where Xlib's
// I/O error handler can be called, on the input thread or on the viewer's:
// the files are written exactly once (by the ending, or already by the
// viewer after Escape), the message says which, and the process ends with
// status 1 or the higher status of the writing. Each case runs in a child
// process, as the ending ends the process; the viewer's X calls are stood in
// for by calls that return at once or never.
#include "view/DisplayLoss.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "testing/TestSupport.h"

namespace {

const char* kWrites = "writes.txt";

void onInputThread() { std::thread(DisplayLoss::connectionLost).detach(); }

// The input thread has met the loss; it is left a moment to park.
void afterLossOnInputThread() {
  onInputThread();
  while (!DisplayLoss::lost()) std::this_thread::yield();
  usleep(50000);
}

[[noreturn]] void stuckInX() {
  for (;;) pause();
}

void viewerDraws() {
  DisplayLoss::guarded([] {});
}

struct LossCase {
  const char* name;
  int writeStatus;                // what writing the files returns
  std::function<void()> run;      // the viewer's steps, after the window is watched
  int status;                     // the process's
  const char* message;            // standard error, as a regular expression
  int writes;                     // how often the files were written
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class DisplayLossTest : public testing::TestWithParam<LossCase> {};

const char* kWritten = "^plenvar: lost the connection to the display; the files are written as on Escape\n$";
const char* kPlain = "^plenvar: lost the connection to the display\n$";

// What the viewer does after Escape: the files are written, status 0.
void closeAfterEscape(int status) {
  DisplayLoss::beginClosing();
  writeFile(kWrites, readFile(kWrites) + "write\n");
  DisplayLoss::endClosing(status);
}

TEST_P(DisplayLossTest, EndsTheRunOnceWithTheFiles) {
  const LossCase& c = GetParam();
  ScratchDirectory scratch;
  writeFile(kWrites, "");
  EXPECT_EXIT(
      {
        alarm(20);  // a run that never ends is a failure, not a hang
        unsetenv("DISPLAY");
        DisplayLoss::watch([&c] {
          writeFile(kWrites, readFile(kWrites) + "write\n");
          return c.writeStatus;
        });
        c.run();
        std::_Exit(99);
      },
      testing::ExitedWithCode(c.status), c.message);
  std::string expected;
  for (int i = 0; i < c.writes; ++i) expected += "write\n";
  EXPECT_EQ(readFile(kWrites), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, DisplayLossTest,
    testing::Values(
        // The input thread meets the loss while the viewer's thread is stuck
        // in an X call behind it: the input thread ends the run.
        LossCase{"InputThreadWhileTheViewerIsInX", 0,
                 [] {
                   DisplayLoss::filesReady();
                   DisplayLoss::guarded([] {
                     onInputThread();
                     stuckInX();
                   });
                 },
                 1, kWritten, 1},
        // The input thread parks; the viewer's next X call ends the run.
        LossCase{"InputThreadWhileTheViewerIsOutsideX", 0,
                 [] {
                   DisplayLoss::filesReady();
                   afterLossOnInputThread();
                   viewerDraws();
                 },
                 1, kWritten, 1},
        // The viewer's own X call meets the loss.
        LossCase{"ViewerThreadInItsXCall", 0,
                 [] {
                   DisplayLoss::filesReady();
                   DisplayLoss::guarded(DisplayLoss::connectionLost);
                 },
                 1, kWritten, 1},
        // During the simulation the files cannot be written yet: the
        // viewer writes them once the chart is ready.
        LossCase{"DuringTheSimulation", 0,
                 [] {
                   afterLossOnInputThread();
                   DisplayLoss::filesReady();
                   viewerDraws();
                 },
                 1, kWritten, 1},
        // After Escape the files are written; the loss during the window's
        // shutdown writes nothing more.
        LossCase{"DuringTheShutdownAfterEscape", 0,
                 [] {
                   DisplayLoss::filesReady();
                   closeAfterEscape(0);
                   DisplayLoss::guarded([] {
                     onInputThread();
                     stuckInX();
                   });
                 },
                 1, kPlain, 1},
        // While the viewer writes the files after Escape, the input thread
        // waits; the viewer ends the run at its next X call.
        LossCase{"WhileTheViewerWritesTheFiles", 0,
                 [] {
                   DisplayLoss::filesReady();
                   DisplayLoss::beginClosing();
                   afterLossOnInputThread();
                   writeFile(kWrites, readFile(kWrites) + "write\n");
                   DisplayLoss::endClosing(0);
                   viewerDraws();
                 },
                 1, kPlain, 1},
        // A stop signal during the writing keeps its status.
        LossCase{"StoppedWhileWriting", 130,
                 [] {
                   DisplayLoss::filesReady();
                   viewerDraws();
                   afterLossOnInputThread();
                   viewerDraws();
                 },
                 130, kWritten, 1},
        // The viewer failed before writing: nothing is written.
        LossCase{"AfterAFailure", 0,
                 [] {
                   DisplayLoss::filesReady();
                   DisplayLoss::filesGone();
                   afterLossOnInputThread();
                   viewerDraws();
                 },
                 1, kPlain, 0}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// Without a loss, the viewer's X calls run and nothing ends.
TEST(DisplayLoss, GuardedCallsRunWhileTheDisplayIsThere) {
  EXPECT_EXIT(
      {
        DisplayLoss::watch([] { return 0; });
        DisplayLoss::filesReady();
        int calls = 0;
        DisplayLoss::guarded([&calls] { ++calls; });
        DisplayLoss::guarded([&calls] { ++calls; });
        DisplayLoss::stopWatching();
        std::_Exit(calls == 2 && !DisplayLoss::lost() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
