// The browser build's simulation against the native one, in the same run:
// bench/h10000_20.in simulated by build-web/page/plenvar.js under node (the
// WebAssembly the page runs, scripts/web builds it), the best of 8, and by
// this build, the best of 8, both timed around the simulation alone by the
// wall clock (goal: the browser build within 3 times). Skipped without the
// browser build or node.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "BenchSupport.h"

namespace {

const int kRepeats = 8;

double nativeBestMilliseconds(const std::string& base) {
  double best = 1e9;
  for (int i = 0; i < kRepeats; ++i) {
    PreparedRun run(base, true);
    auto start = std::chrono::steady_clock::now();
    run.simulator.run();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The best simulation time that the node script printed; -1 when it failed.
double browserBuildBestMilliseconds(const std::string& script, const std::string& file) {
  std::string command = "node " + std::string(PLENVAR_SOURCE_DIR) + "/bench/web_simulation.js '" + script + "' '" +
                        file + "' " + std::to_string(kRepeats) + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double best = -1;
  if (std::fscanf(pipe, "%lf", &best) != 1) best = -1;
  return pclose(pipe) == 0 ? best : -1;
}

void BM_WebSimulation(benchmark::State& state) {
  const std::string script = std::string(PLENVAR_SOURCE_DIR) + "/build-web/page/plenvar.js";
  if (!std::ifstream(script)) return state.SkipWithError("no browser build: scripts/web makes build-web/page/");
  std::string base = writeTaskSet("web_h10000_20", benchTaskSet("bench/h10000_20.in"));
  double native = 0, browser = 0;
  for (auto _ : state) {
    native = nativeBestMilliseconds(base);
    browser = browserBuildBestMilliseconds(script, base + ".in");
    if (browser < 0) return state.SkipWithError("node did not run the browser build");
    state.SetIterationTime(browser / 1e3);
  }
  state.counters["native_ms"] = native;
  state.counters["web_ms"] = browser;
  state.counters["web/native"] = browser / native;
  state.counters["web/native_goal"] = 3;
}
BENCHMARK(BM_WebSimulation)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
