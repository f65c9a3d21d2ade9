// One frame of the viewer as the window composes it, without the copy to the
// screen: the help bar, the white background, the chart scaled into the
// buffer, the overlay (row titles, time axis, misses) and the help bar over
// it, for charts of 20 tasks on horizons of 1,000 and 10,000 time units, in
// the first view and zoomed in and panned into the middle; beside it the goal
// of at most 2 ms a frame. For comparison, the slowest frame the zoom limits
// allow.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "view/Viewer.h"

namespace {

// Silences standard output and standard error while it lives: the viewer
// echoes the task set and reports that it has no window.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    output = dup(1);
    error = dup(2);
    int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, 1);
    dup2(nothing, 2);
    close(nothing);
  }
  ~Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(output, 1);
    dup2(error, 2);
    close(output);
    close(error);
  }

 private:
  int output;
  int error;
};

// 20 periodic tasks whose periods all divide the horizon, so that the
// hyperperiod, and with it the chart's width, is horizon x 10 pixels.
std::string twentyTasks(int horizon) {
  const int divisors[] = {1, 2, 4, 5, 8, 10, 20, 25, 40, 50};
  std::string text;
  for (int i = 0; i < 20; ++i) {
    int period = horizon / divisors[i % 10];
    text += "periodic " + std::to_string(period) + " " + std::to_string(period / 100.0) + " " +
            std::to_string(10 * i) + " 0 " + std::to_string(255 - 10 * i) + "\n";
  }
  return text;
}

// A viewer on the 20-task set, simulated and showing its first view, built
// without a window in a scratch directory. Destroying it shuts Allegro down,
// so the deleter starts the bare system driver again.
struct ViewerDeleter {
  void operator()(Viewer* viewer) const {
    delete viewer;
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(16);
  }
};
using ViewerPtr = std::unique_ptr<Viewer, ViewerDeleter>;

ViewerPtr viewerFor(int horizon) {
  char pattern[] = "/tmp/plenvar-bench-XXXXXX";
  std::string directory = mkdtemp(pattern);
  char here[4096];
  std::string previous = getcwd(here, sizeof here);
  if (chdir(directory.c_str()) != 0) return nullptr;
  std::ofstream("frame.in") << twentyTasks(horizon);
  unsetenv("DISPLAY");
  ViewerPtr viewer;
  {
    Quiet quiet;
    viewer.reset(new Viewer("frame"));
    viewer->run();
  }
  std::remove("frame.in");
  if (chdir(previous.c_str()) != 0 || rmdir(directory.c_str()) != 0) return nullptr;
  return viewer;
}

const double kFrameGoalMs = 2.0;  // a frame must leave most of a 1/60 s pass free

void describe(benchmark::State& state, const Viewer& viewer) {
  const BITMAP* chart = viewer.chart->bitmap.get();
  state.SetLabel(std::to_string(chart->w) + " x " + std::to_string(chart->h) + " chart at zoom " +
                 std::to_string(viewer.zoom));
}

void BM_Frame(benchmark::State& state) {
  ViewerPtr viewer = viewerFor(static_cast<int>(state.range(0)));
  if (!viewer) return state.SkipWithError("cannot prepare the task set");
  for (auto _ : state) viewer->composeFrame();
  describe(state, *viewer);
  state.counters["goal_ms"] = kFrameGoalMs;
}
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Zoomed in four times and panned to the middle of the horizon: the chart's
// own titles and numbers are out of view, so the overlay draws them all.
void BM_FrameZoomedInTheMiddle(benchmark::State& state) {
  ViewerPtr viewer = viewerFor(static_cast<int>(state.range(0)));
  if (!viewer) return state.SkipWithError("cannot prepare the task set");
  Viewer& view = *viewer;
  view.zoom = 4.0f;
  view.posX = -2 * view.chart->bitmap->w;
  view.posY = -100;
  for (auto _ : state) viewer->composeFrame();
  describe(state, *viewer);
  state.counters["goal_ms"] = kFrameGoalMs;
}
BENCHMARK(BM_FrameZoomedInTheMiddle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The slowest view the zoom limits allow: the chart as wide as they let it
// grow, scrolled to its end, so that Allegro's stretching steps through
// millions of columns left of the window.
void BM_FrameAtWidestZoomScrolledToEnd(benchmark::State& state) {
  ViewerPtr viewer = viewerFor(static_cast<int>(state.range(0)));
  if (!viewer) return state.SkipWithError("cannot prepare the task set");
  Viewer& view = *viewer;
  view.zoom = static_cast<float>(static_cast<double>(Viewer::kMaxScaled) / view.chart->bitmap->w);
  view.posX = Viewer::kWidth - 50 - Viewer::kMaxScaled;
  view.posY = 50;
  for (auto _ : state) viewer->composeFrame();
  describe(state, *viewer);
}
BENCHMARK(BM_FrameAtWidestZoomScrolledToEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
