// The simulation at scale: the tick loop alone for generated task sets, a
// whole run of a 20-task set with a horizon of 10,000 split into its phases,
// with the peak memory of the real program, and the horizon computation for
// hyperperiods near the largest that a chart can hold.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "Format.h"

namespace {

// The CPU time of this thread, in seconds: the machine may be shared, and
// time spent waiting for a processor is not time spent simulating.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

// Wall-clock seconds, for phases that wait for the disk.
double wallSeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// n tasks with a hyperperiod of 10,000: n - 3 periodic tasks over the
// divisors of 10,000 with a total utilisation near 0.6, and one server of
// each kind at 0.1 each, with a request every 50 time units.
std::string generatedTaskSet(int n) {
  // The first two alone make the hyperperiod 10,000.
  const int periods[] = {16, 625, 10, 20, 25, 40, 50, 80, 100, 125, 200, 250, 400, 500, 1000, 1250, 2000, 10000};
  const int periodCount = sizeof periods / sizeof periods[0];
  int periodic = n - 3;
  std::string text;
  for (int i = 0; i < periodic; ++i) {
    int period = periods[i % periodCount];
    text += format("periodic %d %.2f %d %d %d\n", period, 0.6 * period / periodic, i % 256, 100, 200);
  }
  const char* servers[] = {"simple_sporadic_server", "deferrable_server", "pooling_server"};
  const int serverPeriods[] = {20, 25, 40};
  for (int s = 0; s < 3; ++s) {
    text += format("%s %d %.1f 0 0 255\n", servers[s], serverPeriods[s], 0.1 * serverPeriods[s]);
    for (int arrival = 3 + s; arrival < 10000; arrival += 50) text += format("aperiodic %d 1.5 0 0 255\n", arrival);
  }
  return text;
}

// The second argument keeps the schedule record (1) or not (0), so that the
// table shows what the record costs the tick loop.
void BM_TickLoop(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  bool recording = state.range(1) != 0;
  std::string base = writeTaskSet(format("generated%d", n), generatedTaskSet(n));
  double perTaskTick = 1e9;  // the best iteration: the others lost time to a shared machine
  for (auto _ : state) {
    QuietStdout quiet;
    TimeLine timeLine(base);
    timeLine.schedule.recording = recording;
    double start = threadSeconds();
    timeLine.executeTasks();
    double seconds = threadSeconds() - start;
    state.SetIterationTime(seconds);
    perTaskTick = std::min(perTaskTick, seconds * 1e9 / (static_cast<double>(n) * ticksFor(timeLine.timeSize)));
  }
  state.counters["ns/task/tick"] = perTaskTick;
}
BENCHMARK(BM_TickLoop)
    ->ArgsProduct({{10, 50, 200}, {0, 1}})
    ->ArgNames({"tasks", "record"})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Bytes of every bitmap that a run of the program holds at its peak: the rows,
// the chart, the white copy that saving draws, the window buffer and the help bar.
double bitmapBytes(const TimeLine& timeLine) {
  auto bytes = [](const BITMAP* bitmap) { return 2.0 * bitmap->w * bitmap->h; };
  double total = 2 * bytes(timeLine.bitmap.get()) + 2.0 * (800 * 600 + 800 * 40);
  for (const auto& task : timeLine.tasks) total += bytes(task->bitmap.get());
  for (const auto& budget : timeLine.budgets) total += bytes(budget->bitmap.get());
  return total;
}

// Peak resident memory, in bytes, of the real plenvar run on base, without a display.
double programPeakMemory(const std::string& base) {
  pid_t child = fork();
  if (child == 0) {
    std::string directory = base.substr(0, base.rfind('/'));
    if (chdir(directory.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    unsetenv("DISPLAY");
    execl(PLENVAR_BINARY, PLENVAR_BINARY, base.substr(base.rfind('/') + 1).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss * 1024.0;
}

void BM_WholeRun(benchmark::State& state) {
  std::string text;
  {
    std::ifstream in(std::string(PLENVAR_SOURCE_DIR) + "/bench/h10000_20.in");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string base = writeTaskSet("h10000_20", text);
  double phases[4] = {};
  double bitmaps = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    double start = wallSeconds();
    TimeLine timeLine(base);
    double analysed = wallSeconds();
    timeLine.executeTasks();
    double simulated = wallSeconds();
    timeLine.draw();
    double composed = wallSeconds();
    timeLine.saveTimeLine();
    timeLine.saveResponseTime();
    double saved = wallSeconds();
    phases[0] = analysed - start;
    phases[1] = simulated - analysed;
    phases[2] = composed - simulated;
    phases[3] = saved - composed;
    state.SetIterationTime(phases[0] + phases[1] + phases[2] + phases[3]);
    bitmaps = bitmapBytes(timeLine);
  }
  const double megabyte = 1024.0 * 1024.0;
  state.counters["read+analyse_ms"] = phases[0] * 1e3;
  state.counters["simulate_ms"] = phases[1] * 1e3;
  state.counters["chart_ms"] = phases[2] * 1e3;
  state.counters["save_ms"] = phases[3] * 1e3;
  double peak = programPeakMemory(base);
  state.counters["bitmaps_MiB"] = bitmaps / megabyte;
  state.counters["peak_MiB"] = peak / megabyte;
  state.counters["limit_MiB"] = (1.1 * bitmaps + 64 * megabyte) / megabyte;
  if (peak < 0) state.SkipWithError("the plenvar program did not run to the end");
}
BENCHMARK(BM_WholeRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// computeTimeSize for sets whose hyperperiod is near the largest horizon a
// chart can hold (214,748,364 time units).
void BM_HorizonNearBound(benchmark::State& state, std::vector<int> periods) {
  std::string base = writeTaskSet("one", "periodic 5 1 0 0 0\n");
  QuietStdout quiet;
  TimeLine timeLine(base);
  timeLine.tasks.clear();
  for (int period : periods) timeLine.addTask(Task::kPeriodic, period, 1.0f, 0);
  for (auto _ : state) {
    timeLine.computeTimeSize();
    benchmark::DoNotOptimize(timeLine.timeSize);
  }
  state.counters["horizon"] = timeLine.timeSize;
}
BENCHMARK_CAPTURE(BM_HorizonNearBound, one_period_at_bound, std::vector<int>{214748364})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HorizonNearBound, two_primes, std::vector<int>{14653, 14551})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HorizonNearBound, twenty_periods, std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                                         15, 17, 18, 19, 20, 21, 22})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
