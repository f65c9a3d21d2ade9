// The simulation at scale: the tick loop alone for generated task sets, a
// whole run of a 20-task set with a horizon of 10,000 split into its phases,
// with its saving, the real program's time and peak memory against their
// goals, the chart as a PNG and the whole PNG run against the default run,
// a long run without a chart, and the horizon computation for hyperperiods
// near the largest that a chart can hold.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "base/Format.h"
#include "chart/Chart.h"
#include "chart/PngWriter.h"
#include "model/Hyperperiod.h"
#include "report/ReportFiles.h"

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

// Wall-clock seconds at the start of a timed write, once the files written
// before are on the disk: otherwise the kernel may write them out during the
// timed write, on one of the machine's cores, and the figure depends on what
// ran before.
double settledStart() {
  sync();
  return wallSeconds();
}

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
    PreparedRun run(base);
    run.simulator.schedule.recording = recording;
    double start = threadSeconds();
    run.simulator.run();
    double seconds = threadSeconds() - start;
    state.SetIterationTime(seconds);
    perTaskTick = std::min(perTaskTick, seconds * 1e9 / (static_cast<double>(n) * ticksFor(run.taskSet.horizonUnits)));
  }
  state.counters["ns/task/tick"] = perTaskTick;
}
BENCHMARK(BM_TickLoop)
    ->ArgsProduct({{10, 50, 200}, {0, 1}})
    ->ArgNames({"tasks", "record"})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Both loops are timed this many times, in turn, each on a fresh simulator,
// and the best time of each is compared: a shared machine only ever adds
// time. Today's first two or three simulations in a process also pay for
// the record's fresh pages (a first touch of a page costs 13-16 us on the
// virtual machine this was tuned on, 130 ns a tick for h10000_200), so
// that five would leave only two or three to choose from; the first is
// shown on its own.
const int kLoopRepeats = 8;

// Today's tick loop against the baseline commit's (3f74928), built beside it
// by scripts/bench, on the same task set in the same run: the shared
// 20-task set and bench/h10000_200.in, 200 periodic tasks over the divisors
// of 10,000 at a utilisation of 0.70 (periods drawn at random, 16 and 625
// among them so that the hyperperiod is 10,000; computations rounded to 0.1,
// at least 0.1). The baseline's loop drew each tick's execution mark as it
// went; today's draws nothing, and the marks are drawn afterwards from the
// schedule record: "marks" is that pass, and "speedup_with_marks" sets
// both together against the baseline. Skipped when the baseline was not
// built.
// The thread CPU time, in seconds, that the baseline's tick loop took to
// simulate base.in once, on a fresh simulator; -1 when the driver failed.
double baselineLoopSeconds(const char* driver, const std::string& base) {
  double seconds = -1;
  if (std::FILE* pipe = popen(format("'%s' '%s' 1", driver, base.c_str()).c_str(), "r")) {
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
  }
  return seconds;
}

// Keeps this process, and the processes it starts, on the processor it is
// running on while alive: the processors of a virtual machine may differ in
// speed by a third, so that two loops timed on different ones compare the
// processors as much as the loops.
class PinnedToThisProcessor {
 public:
  PinnedToThisProcessor() {
    pinned = sched_getaffinity(0, sizeof before, &before) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinned = pinned && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~PinnedToThisProcessor() {
    if (pinned) sched_setaffinity(0, sizeof before, &before);
  }
  PinnedToThisProcessor(const PinnedToThisProcessor&) = delete;
  PinnedToThisProcessor& operator=(const PinnedToThisProcessor&) = delete;

 private:
  cpu_set_t before;
  bool pinned = false;
};

void BM_TickLoopAgainstBaseline(benchmark::State& state, const std::string& file, double goal) {
  const char* baseline = std::getenv("PLENVAR_BASELINE_TICKLOOP");
  if (!baseline) {
    state.SkipWithError("no baseline: run scripts/bench, which builds it");
    return;
  }
  std::string name = file.substr(file.rfind('/') + 1);
  std::string base = writeTaskSet(name.substr(0, name.rfind('.')), benchTaskSet(file));
  double bestLoop = 1e300;
  double bestMarks = 1e300;
  double bestBaseline = 1e300;
  double firstLoop = -1;
  long long ticks = 0;
  // Each iteration times today's loop, then the baseline's, both on one
  // processor: a machine whose speed drifts during the benchmark treats both
  // alike.
  PinnedToThisProcessor pinned;
  for (auto _ : state) {
    QuietStdout quiet;
    PreparedRun run(base);
    Chart chart(run.taskSet);
    double start = threadSeconds();
    run.simulator.run();
    double looped = threadSeconds();
    chart.drawRecord(run.taskSet, run.simulator.schedule);
    double marked = threadSeconds();
    state.SetIterationTime(looped - start);
    bestLoop = std::min(bestLoop, looped - start);
    if (firstLoop < 0) firstLoop = looped - start;
    bestMarks = std::min(bestMarks, marked - looped);
    ticks = run.simulator.schedule.tick;
    double baselineSeconds = baselineLoopSeconds(baseline, base);
    if (baselineSeconds < 0) return state.SkipWithError("the baseline's driver failed");
    bestBaseline = std::min(bestBaseline, baselineSeconds);
  }
  state.counters["ns/tick"] = bestLoop * 1e9 / ticks;
  state.counters["first_ns/tick"] = firstLoop * 1e9 / ticks;
  state.counters["marks_ns/tick"] = bestMarks * 1e9 / ticks;
  state.counters["baseline_ns/tick"] = bestBaseline * 1e9 / ticks;
  state.counters["speedup"] = bestBaseline / bestLoop;
  state.counters["speedup_goal"] = goal;
  state.counters["speedup_with_marks"] = bestBaseline / (bestLoop + bestMarks);
}

// Reading, ordering and analysing bench/h10000_20.in without making a
// chart: the work of a run before its first tick, silent. The goal is at most 1 ms.
void BM_ReadOrderAnalyse(benchmark::State& state) {
  std::string base = writeTaskSet("h10000_20", benchTaskSet("bench/h10000_20.in"));
  double best = 1e300;
  for (auto _ : state) {
    double start = threadSeconds();
    PreparedRun run(base, true);
    double seconds = threadSeconds() - start;
    benchmark::DoNotOptimize(run.analysis);
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["best_ms"] = best * 1e3;
  state.counters["goal_ms"] = 1;
}
BENCHMARK(BM_ReadOrderAnalyse)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// What the real plenvar program took, run on base without a display: its
// wall-clock seconds and its peak resident memory in bytes; both -1 when it
// failed.
struct ProgramRun {
  double seconds = -1;
  double peakBytes = -1;
};

// The options come before the task set's name.
ProgramRun runProgram(const std::string& base, const std::vector<std::string>& options = {}) {
  // Replacing the files of an earlier run would add the freeing of their pages.
  for (const char* extension : {".bmp", ".out", ".png", ".json", ".html"}) std::remove((base + extension).c_str());
  std::string name = base.substr(base.rfind('/') + 1);
  std::vector<char*> arguments{const_cast<char*>(PLENVAR_BINARY)};
  for (const std::string& option : options) arguments.push_back(const_cast<char*>(option.c_str()));
  arguments.push_back(name.data());
  arguments.push_back(nullptr);
  double start = settledStart();
  pid_t child = fork();
  if (child == 0) {
    std::string directory = base.substr(0, base.rfind('/'));
    if (chdir(directory.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    unsetenv("DISPLAY");
    execv(PLENVAR_BINARY, arguments.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ProgramRun run;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.seconds = wallSeconds() - start;
    run.peakBytes = usage.ru_maxrss * 1024.0;
  }
  return run;
}

// Seconds to write the bytes from memory into a new file at path, in blocks
// of a megabyte, closed: the reference that saving is measured against.
double plainWriteSeconds(const std::vector<char>& bytes, const std::string& path) {
  double start = settledStart();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  const std::size_t block = 1 << 20;
  for (std::size_t done = 0; done < bytes.size(); done += block) {
    std::fwrite(bytes.data() + done, 1, std::min(block, bytes.size() - done), file);
  }
  std::fclose(file);
  double seconds = wallSeconds() - start;
  std::remove(path.c_str());
  return seconds;
}

// Seconds to write the chart with the writer into a new file at path, and
// the file's size in bytes.
double imageWriteSeconds(bool (*writer)(std::FILE*, BITMAP*), BITMAP* chart, const std::string& path,
                         double* bytes) {
  double start = settledStart();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  writer(file, chart);
  std::fclose(file);
  double seconds = wallSeconds() - start;
  std::ifstream written(path, std::ios::binary | std::ios::ate);
  *bytes = static_cast<double>(written.tellg());
  std::remove(path.c_str());
  return seconds;
}

// A whole run of bench/h10000_20.in in phases, then the goals, each measured
// against writing the BMP's number of bytes from memory to a file in the same
// directory in the same run (the best of three tries of each, for a shared
// machine): saving at most 1.5 times that write, the real program's whole
// headless run at most 3 times, and its peak memory at most 1.05 times the
// chart's bitmap plus 64 MiB.
void BM_WholeRun(benchmark::State& state) {
  std::string base = writeTaskSet("h10000_20", benchTaskSet("bench/h10000_20.in"));
  double phases[3] = {};
  double best[3] = {1e9, 1e9, 1e9};  // save, plain write, program
  double chartBytes = 0;
  double peak = -1;
  for (auto _ : state) {
    QuietStdout quiet;
    double start = settledStart();
    PreparedRun run(base);
    Chart chart(run.taskSet);
    double made = wallSeconds();
    run.simulator.run();
    chart.drawRecord(run.taskSet, run.simulator.schedule);
    double simulated = wallSeconds();
    chart.writeBmp(base + ".bmp");
    saveResponseTimes(base, run.taskSet, run.analysis, run.simulator.schedule);
    double saved = wallSeconds();
    phases[0] = made - start;
    phases[1] = simulated - made;
    phases[2] = saved - simulated;
    state.SetIterationTime(saved - start);
    chartBytes = 2.0 * chart.bitmap->w * chart.bitmap->h;
    double bmpBytes = 0;
    std::vector<char> sameBytes;
    for (int attempt = 0; attempt < 3; ++attempt) {
      best[0] = std::min(best[0], imageWriteSeconds(saveBmp, chart.bitmap.get(), base + ".save.bmp", &bmpBytes));
      if (sameBytes.empty()) sameBytes.assign(static_cast<std::size_t>(bmpBytes), 'x');
      best[1] = std::min(best[1], plainWriteSeconds(sameBytes, base + ".plain"));
    }
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    ProgramRun run = runProgram(base);
    if (run.seconds < 0) return state.SkipWithError("the plenvar program did not run to the end");
    best[2] = std::min(best[2], run.seconds);
    peak = std::max(peak, run.peakBytes);
  }
  const double megabyte = 1024.0 * 1024.0;
  state.counters["chart+read_ms"] = phases[0] * 1e3;
  state.counters["simulate_ms"] = phases[1] * 1e3;
  state.counters["save_ms"] = phases[2] * 1e3;
  state.counters["bmp_save_ms"] = best[0] * 1e3;
  state.counters["plain_write_ms"] = best[1] * 1e3;
  state.counters["save/write"] = best[0] / best[1];
  state.counters["save/write_goal"] = 1.5;
  state.counters["program_ms"] = best[2] * 1e3;
  state.counters["program/write"] = best[2] / best[1];
  state.counters["program/write_goal"] = 3;
  state.counters["chart_MiB"] = chartBytes / megabyte;
  state.counters["peak_MiB"] = peak / megabyte;
  state.counters["peak_goal_MiB"] = (1.05 * chartBytes + 64 * megabyte) / megabyte;
}
BENCHMARK(BM_WholeRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The chart as a PNG beside the BMP: size and writing time (the best of
// three) for the demo and for bench/h10000_20.in.
void BM_Png(benchmark::State& state, const std::string& file) {
  std::string base = writeTaskSet("png", benchTaskSet(file));
  double best[2] = {1e9, 1e9};  // PNG, BMP
  double sizes[2] = {};
  for (auto _ : state) {
    QuietStdout quiet;
    PreparedRun run(base);
    Chart chart(run.taskSet);
    run.simulator.run();
    chart.drawRecord(run.taskSet, run.simulator.schedule);
    for (int attempt = 0; attempt < 3; ++attempt) {
      best[0] = std::min(best[0], imageWriteSeconds(savePng, chart.bitmap.get(), base + ".png", &sizes[0]));
      best[1] = std::min(best[1], imageWriteSeconds(saveBmp, chart.bitmap.get(), base + ".bmp", &sizes[1]));
    }
    state.SetIterationTime(best[0]);
  }
  state.counters["png_ms"] = best[0] * 1e3;
  state.counters["png_KiB"] = sizes[0] / 1024.0;
  state.counters["bmp_ms"] = best[1] * 1e3;
  state.counters["bmp_KiB"] = sizes[1] / 1024.0;
}
BENCHMARK_CAPTURE(BM_Png, demo, std::string("examples/demo.in"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Png, h10000_20, std::string("bench/h10000_20.in"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Whether the PNG file holds the pixels of the 24-bit BMP file (bottom row
// first, rows padded to 4 bytes), as plenvar writes both.
bool samePixels(const std::string& pngPath, const std::string& bmpPath) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, pngPath.c_str())) return false;
  png.format = PNG_FORMAT_BGR;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return false;
  std::ifstream bmp(bmpPath, std::ios::binary);
  unsigned char header[54];
  if (!bmp.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  auto field = [&](int at) {
    return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16) |
           static_cast<std::uint32_t>(header[at + 3]) << 24;
  };
  if (field(18) != png.width || field(22) != png.height) return false;
  std::size_t rowBytes = 3 * static_cast<std::size_t>(png.width);
  std::vector<char> row((rowBytes + 3) / 4 * 4);
  bmp.seekg(field(10));
  for (std::size_t y = png.height; y-- > 0;) {
    if (!bmp.read(row.data(), static_cast<std::streamsize>(row.size()))) return false;
    if (std::memcmp(row.data(), pixels.data() + y * rowBytes, rowBytes) != 0) return false;
  }
  return true;
}

// The whole run of bench/h10000_20.in with --png --no-bmp against the
// default run, which writes the BMP, each the best of 5 taken in turn
// (goal: at most 2 times); the PNG's size against 473,374 bytes, what
// libpng made of the chart filtering every row Up at level 6 before the
// compressed stream was made here (goal: at most 1.1 times); and whether
// its pixels are the BMP's (1) or not (0).
void BM_PngRun(benchmark::State& state) {
  std::string base = writeTaskSet("h10000_20", benchTaskSet("bench/h10000_20.in"));
  const std::vector<std::string> pngOnly = {"--png", "--no-bmp"};
  double best[2] = {1e9, 1e9};  // default, PNG
  for (auto _ : state) {
    ProgramRun bmpRun = runProgram(base);
    ProgramRun pngRun = runProgram(base, pngOnly);
    if (bmpRun.seconds < 0 || pngRun.seconds < 0) return state.SkipWithError("the plenvar program did not run to the end");
    best[0] = std::min(best[0], bmpRun.seconds);
    best[1] = std::min(best[1], pngRun.seconds);
    state.SetIterationTime(pngRun.seconds);
  }
  std::ifstream png(base + ".png", std::ios::binary | std::ios::ate);
  double pngBytes = static_cast<double>(png.tellg());
  if (runProgram(base, {"--png"}).seconds < 0) return state.SkipWithError("the plenvar program did not run to the end");
  state.counters["bmp_run_ms"] = best[0] * 1e3;
  state.counters["png_run_ms"] = best[1] * 1e3;
  state.counters["png/bmp_run"] = best[1] / best[0];
  state.counters["png/bmp_run_goal"] = 2;
  state.counters["png_KB"] = pngBytes / 1e3;
  state.counters["png/libpng_size"] = pngBytes / 473374;
  state.counters["png/libpng_size_goal"] = 1.1;
  state.counters["same_pixels"] = samePixels(base + ".png", base + ".bmp");
}
BENCHMARK(BM_PngRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The task sets of the outputs' table: the demo, bench/h10000_20.in, and
// that set over 10^6 units (a 21st task of that period and no work).
std::string outputTableSet(const std::string& name) {
  if (name == "demo") return writeTaskSet("demo", benchTaskSet("examples/demo.in"));
  std::string text = benchTaskSet("bench/h10000_20.in");
  if (name == "h10000_20") return writeTaskSet(name, text);
  return writeTaskSet(name, text + "periodic 1000000 0 0 0 0\n");
}

// One output of the real program's whole run, for the README's table: the
// best of 3 wall-clock runs with the output's options, the best of 3 of the
// run that writes only NAME.out (--no-bmp, which draws no chart) taken in
// turn, the one over the other, and the output file's size. The 10^6-unit
// set has no BMP or PNG: its chart, 10^7 pixels wide, is beyond the size
// of a bitmap, and the program refuses it.
void BM_Output(benchmark::State& state, const std::string& set, const std::vector<std::string>& options,
               const std::string& extension) {
  std::string base = outputTableSet(set);
  std::vector<std::string> withOutput = {"-q"};
  withOutput.insert(withOutput.end(), options.begin(), options.end());
  double best[2] = {1e9, 1e9};  // only NAME.out, with the output
  double bytes = 0;
  for (auto _ : state) {
    ProgramRun plain = runProgram(base, {"-q", "--no-bmp"});
    ProgramRun run = runProgram(base, withOutput);
    if (plain.seconds < 0 || run.seconds < 0) return state.SkipWithError("the plenvar program did not run to the end");
    best[0] = std::min(best[0], plain.seconds);
    best[1] = std::min(best[1], run.seconds);
    std::ifstream written(base + extension, std::ios::binary | std::ios::ate);
    bytes = static_cast<double>(written.tellg());
    state.SetIterationTime(run.seconds);
  }
  state.counters["run_ms"] = best[1] * 1e3;
  state.counters["out_only_ms"] = best[0] * 1e3;
  state.counters["run/out_only"] = best[1] / best[0];
  state.counters["file_KB"] = bytes / 1e3;
}

const bool kOutputsRegistered = [] {
  struct Output {
    const char* name;
    std::vector<std::string> options;
    const char* extension;
  };
  const Output outputs[] = {{"out", {"--no-bmp"}, ".out"},
                            {"json", {"--json", "--no-bmp"}, ".json"},
                            {"html", {"--html", "--no-bmp"}, ".html"},
                            {"png", {"--png", "--no-bmp"}, ".png"},
                            {"bmp", {}, ".bmp"}};
  for (const char* set : {"demo", "h10000_20", "h1000000_21"}) {
    for (const Output& output : outputs) {
      bool chart = std::string(output.extension) == ".png" || std::string(output.extension) == ".bmp";
      if (chart && std::string(set) == "h1000000_21") continue;
      benchmark::RegisterBenchmark((std::string("BM_Output/") + set + "/" + output.name).c_str(), BM_Output, set,
                                   output.options, output.extension)
          ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

// A long run without a chart: bench/h10000_20.in with a horizon of
// 4,000,000 units (a 21st task of that period and no work sets it), on the
// exact clock, which alone reaches it: 40 million ticks and 1.6 million
// jobs. The tick loop's thread CPU time per tick, the best of 3 (goal: at
// most 8 ns, half of what it took before the record kept ticks alone and
// quiet ticks ran through unit starts without releases), and the real
// program's peak memory per job of the record, its runs included (goal: at
// most 75 bytes, half of before).
void BM_LongChartlessRun(benchmark::State& state) {
  std::string base = writeTaskSet("h4000000_21", benchTaskSet("bench/h10000_20.in") + "periodic 4000000 0 0 0 0\n");
  Clock::useExact(true);
  double best = 1e9;
  long long ticks = 0;
  std::size_t jobs = 0;
  for (auto _ : state) {
    PreparedRun run(base, true);
    double start = threadSeconds();
    run.simulator.run();
    double seconds = threadSeconds() - start;
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    ticks = run.simulator.schedule.tick;
    jobs = 0;
    for (const Schedule::TaskRecord& record : run.simulator.schedule.tasks) jobs += record.jobs.size();
  }
  Clock::useExact(false);
  ProgramRun run = runProgram(base, {"-n", "--no-bmp", "--exact-clock"});
  if (run.seconds < 0) return state.SkipWithError("the plenvar program did not run to the end");
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["jobs"] = static_cast<double>(jobs);
  state.counters["ns/tick"] = best * 1e9 / static_cast<double>(ticks);
  state.counters["ns/tick_goal"] = 8;
  state.counters["program_ms"] = run.seconds * 1e3;
  state.counters["peak_MiB"] = run.peakBytes / (1024.0 * 1024.0);
  state.counters["peak_B/job"] = run.peakBytes / static_cast<double>(jobs);
  state.counters["peak_B/job_goal"] = 75;
}
BENCHMARK(BM_LongChartlessRun)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The hyperperiod, period by period as the reader finds the horizon, for
// sets whose hyperperiod is near the largest horizon a chart can hold
// (214,748,364 time units).
void BM_HorizonNearBound(benchmark::State& state, std::vector<int> periods) {
  long long hyperperiod = 1;
  for (auto _ : state) {
    hyperperiod = 1;
    for (int period : periods) hyperperiod = hyperperiodWith(hyperperiod, period);
    benchmark::DoNotOptimize(hyperperiod);
  }
  state.counters["horizon"] = static_cast<double>(hyperperiod);
}
BENCHMARK_CAPTURE(BM_HorizonNearBound, one_period_at_bound, std::vector<int>{214748364})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HorizonNearBound, two_primes, std::vector<int>{14653, 14551})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HorizonNearBound, twenty_periods, std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                                         15, 17, 18, 19, 20, 21, 22})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_CAPTURE(BM_TickLoopAgainstBaseline, h10000_20, std::string("bench/h10000_20.in"), 5.0)
    ->UseManualTime()->Iterations(kLoopRepeats)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TickLoopAgainstBaseline, h10000_200, std::string("bench/h10000_200.in"), 20.0)
    ->UseManualTime()->Iterations(kLoopRepeats)->Unit(benchmark::kMillisecond);
