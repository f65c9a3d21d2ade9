// Ordering a server's requests by arrival: 100,000 requests with many equal
// arrival times, in random order, sorted as the reader sorts them. The
// goal is under 100 ms; the exchange sort it replaces took hours at this size.
#include <benchmark/benchmark.h>

#include <ctime>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "base/SortByExchange.h"
#include "model/Request.h"

namespace {

// The CPU time of this thread, in seconds: the machine may be shared, and
// time spent waiting for a processor is not time spent sorting.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

void BM_OrderRequests(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 random(1);
  std::uniform_int_distribution<int> tenth(0, 9999);  // arrivals 0 to 999.9: ten requests per value on average
  double best = 1e9;  // seconds; the best iteration, as the machine is shared
  for (auto _ : state) {
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) requests.push_back(Request{tenth(random) * 0.1f, 1.0f, FileColor{}});
    double start = threadSeconds();
    sortByExchange(requests, [](const Request& request) { return request.arrival; });
    double seconds = threadSeconds() - start;
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.counters["sort_ms"] = best * 1e3;
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_OrderRequests)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
