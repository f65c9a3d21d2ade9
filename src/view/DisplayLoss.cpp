#include "view/DisplayLoss.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/Diagnostics.h"
#include "input/TaskSetFile.h"

// Last: Xlib's macros (Status, Success, None...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

// How far the run with the window has come.
enum class Stage {
  kUnwatched,  // no window is watched
  kNoFiles,    // the window is open, but there are no files to write: not yet, or no more
  kViewing,    // the chart is shown; a loss writes the files
  kClosing,    // the viewer's thread writes the files
  kClosed,     // the files are written; the window's shutdown is left
  kEnding,     // one thread ends the run after the loss
};

std::atomic<Stage> stage{Stage::kUnwatched};
std::atomic<bool> displayGone{false};
std::atomic<int> closedStatus{0};
std::function<int()> writeOutputs;  // set before the handler is installed
std::thread::id viewerThread;
std::string displayName;  // as the messages show it: " NAME", or "" without DISPLAY
std::mutex gate;  // held by the viewer's thread during each of its X calls

[[noreturn]] void park() {
  for (;;) pause();
}

int onConnectionLost(Display*) { DisplayLoss::connectionLost(); }

// Takes the files from the viewing stage to next, unless a thread is
// already ending the run: then this one waits for the end.
void claimFiles(Stage next) {
  Stage viewing = Stage::kViewing;
  if (!stage.compare_exchange_strong(viewing, next) && viewing == Stage::kEnding) park();
}

}  // namespace

void DisplayLoss::watch(std::function<int()> writeFiles) {
  writeOutputs = std::move(writeFiles);
  viewerThread = std::this_thread::get_id();
  const char* display = std::getenv("DISPLAY");
  displayName = display && *display ? " " + TaskSetFile::shown(display) : "";
  displayGone = false;
  stage = Stage::kNoFiles;
  XSetIOErrorHandler(onConnectionLost);
}

void DisplayLoss::stopWatching() {
  if (stage == Stage::kUnwatched) return;
  XSetIOErrorHandler(nullptr);
  stage = Stage::kUnwatched;
  writeOutputs = nullptr;
}

void DisplayLoss::filesReady() {
  Stage waiting = Stage::kNoFiles;
  stage.compare_exchange_strong(waiting, Stage::kViewing);
}

void DisplayLoss::filesGone() { claimFiles(Stage::kNoFiles); }

bool DisplayLoss::lost() { return displayGone; }

void DisplayLoss::connectionLost() {
  displayGone = true;
  if (std::this_thread::get_id() != viewerThread) {
    std::unique_lock<std::mutex> viewerOutsideX(gate, std::try_to_lock);
    if (viewerOutsideX.owns_lock()) {
      viewerOutsideX.unlock();
      park();
    }
  }
  end();
}

void DisplayLoss::guarded(const std::function<void()>& call) {
  std::unique_lock<std::mutex> inX(gate);
  if (displayGone) {
    inX.unlock();
    end();
  }
  call();
}

void DisplayLoss::beginClosing() { claimFiles(Stage::kClosing); }

void DisplayLoss::endClosing(int status) {
  closedStatus = status;
  Stage closing = Stage::kClosing;
  stage.compare_exchange_strong(closing, Stage::kClosed);
}

void DisplayLoss::end() {
  Stage seen = stage;
  do {
    if (seen != Stage::kNoFiles && seen != Stage::kViewing && seen != Stage::kClosed) park();
  } while (!stage.compare_exchange_weak(seen, Stage::kEnding));
  int status = 1;
  if (seen == Stage::kViewing) {
    std::fprintf(stderr, "plenvar: lost the connection to the display%s; the files are written as on Escape\n",
                 displayName.c_str());
    status = writeOutputs();
  } else {
    std::fprintf(stderr, "plenvar: lost the connection to the display%s\n", displayName.c_str());
    if (seen == Stage::kClosed) status = closedStatus;
  }
  std::_Exit(std::max({status, 1, finishStandardOutput()}));
}
