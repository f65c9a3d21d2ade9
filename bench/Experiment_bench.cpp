// Sets per second of an experiment: 10 tasks a set, periods among the
// divisors of 1,000, judged by the program's judge, rows written in k order
// on every core, as `plenvar experiment` runs by default: on the exact clock,
// each set judged by the utilisation bound, the response-time test and the
// simulation over its hyperperiod. The goal is 2,000 sets a second on all
// cores of a 2-core machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "model/Clock.h"
#include "experiment/ExperimentRunner.h"

namespace {

void BM_ExperimentSets(benchmark::State& state) {
  Clock::useExact(true);
  ExperimentOptions options;
  options.periods.hyperperiod = 1000;
  options.sets = 2000;  // 22,000 sets over the 11 steps from 0.5 to 1.0
  options.jobs = static_cast<int>(state.range(0));
  long long sets = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    ExperimentRunner runner(options, judgeTaskSet);
    ExperimentSummary summary;
    ExperimentProgress progress(runner.shardSets(), false);
    std::string out;
    auto start = std::chrono::steady_clock::now();
    sets += runner.run([&out](const std::string& rows) { return !(out += rows).empty(); }, summary, progress);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Clock::useExact(false);
  state.counters["sets/s"] = sets / seconds;
  state.counters["goal_sets/s"] = 2000;
}
// 0: one worker per core.
BENCHMARK(BM_ExperimentSets)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
