/*
 * Runs one fuzz input end to end. The bytes become SET.in in the given directory and smallEnough
 * screens them. The set is then read, analysed, simulated, charted and reported, and the finished
 * run is checked against invariants. require raises std::logic_error, which escapes to the caller
 * as a finding, while any std::runtime_error along the way is swallowed as a refusal.
 */
#include "FuzzHarness.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "chart/Chart.h"
#include "input/TaskSetFile.h"
#include "report/ReportFiles.h"
#include "input/TaskSetReader.h"
#include "sim/Simulator.h"

namespace {

// Warnings about generated sets would drown the fuzzer's own output; the
// setting is given back afterwards, as the tests replay the corpus in-process.
class QuietWarnings {
 public:
  // Saves the setting in force so that the destructor can put it back.
  QuietWarnings() : wasQuiet(isQuiet()) { setQuiet(true); }
  ~QuietWarnings() { setQuiet(wasQuiet); }

 private:
  bool wasQuiet;
};

bool isTaskKeyword(const std::string& keyword) {
  return keyword == "periodic" || keyword == "simple_sporadic_server" || keyword == "deferrable_server" ||
         keyword == "pooling_server";
}

// True when the set is small enough to run. A set that plenvar refuses while
// reading counts as small: the refusal comes before any row is built.
bool smallEnough(const std::string& path) {
  try {
    TaskSetFile file(path);
    TaskSetFile::Record record;
    long long hyperperiod = 1;
    int rows = 0;
    while (file.next(record)) {
      if (!isTaskKeyword(record.keyword)) continue;
      // A first field below 1, or from 2^31 up, cannot enter the running least common multiple, so
      // such a set is passed on and left to the full run.
      if (record.first < 1.0f || record.first >= 2147483648.0f) return true;
      long long period = static_cast<long long>(record.first);
      // Dividing before multiplying keeps the product small: periods 4 and 6 give 4 / 2 * 6 = 12.
      // Since the loop stops once it passes kFuzzHorizonLimit, the product stays below 2000 *
      // 2^31.
      hyperperiod = hyperperiod / std::gcd(hyperperiod, period) * period;
      // A server counts twice, once for its task row and once for its budget row.
      rows += record.keyword == "periodic" ? 1 : 2;
      if (hyperperiod > kFuzzHorizonLimit || rows > kFuzzRowLimit) return false;
    }
  } catch (const std::runtime_error&) {
  }
  // Also reached when TaskSetFile throws std::runtime_error, so a file it cannot read goes on to
  // the full run.
  return true;
}

// Throws a logic_error rather than a runtime_error, so that runTaskSetBytes cannot mistake a
// broken invariant for a refusal.
void require(bool holds, const std::string& what) {
  if (!holds) throw std::logic_error("broken invariant: " + what);
}

void checkTasks(const TaskSet& set, const Simulator& simulator) {
  std::size_t servers = 0;
  for (std::size_t i = 0; i < simulator.tasks.size(); ++i) {
    const Task& task = *simulator.tasks[i];
    require(task.priority == static_cast<int>(i) + 1, format("task %zu has priority %d", i, task.priority));
    require(i == 0 || set.tasks[i - 1].period <= set.tasks[i].period, format("task %zu is out of period order", i));
    require(task.nextRequest <= task.requests.size(), format("task %zu has retired more requests than it has", i));
    if (task.kind != Task::kPeriodic) ++servers;
    const std::vector<Schedule::Service>& served = simulator.schedule.tasks[i].requests;
    require(served.size() == set.tasks[i].requests.size(), format("task %zu has a record of each request", i));
    for (std::size_t r = 0; r < served.size(); ++r) {
      const Schedule::Service& service = served[r];
      // A negative start or finish means that time was not reached, so the order checks apply only
      // to requests that were served to the end.
      bool done = service.start >= 0.0 && service.finish >= 0.0;
      // A request that needs no service is served at once: it finishes as it starts.
      require(!done || service.finish >= service.start, format("a request of task %zu finished before it started", i));
      require(!done || service.finish >= set.tasks[i].requests[r].arrival,
              format("a request of task %zu finished before it arrived", i));
      require(service.responseTime() >= 0.0, format("a request of task %zu has a negative response time", i));
    }
  }
  require(servers == simulator.budgets.size() && servers == static_cast<std::size_t>(set.budgetCount),
          "not one budget per server");
}

void checkBudgets(const Simulator& simulator) {
  for (const auto& budget : simulator.budgets) {
    double highest = std::max(budget->capacity, 0.0);
    // The level must stay between zero and capacity, with 0.1 of slack below the lower of the two
    // plus 1e-9 for rounding: capacity 1.9 allows -0.1000000001 to 1.9.
    double lowest = std::min(budget->capacity, 0.0) - 0.1 - 1e-9;
    require(budget->level <= highest && budget->level >= lowest, format("a budget level of %g", budget->level));
  }
}

void checkChart(const TaskSet& set, const Analysis& analysis, const Simulator& simulator, const Chart& chart) {
  require(simulator.currentTime >= set.horizonUnits, "the simulation stopped before the horizon");
  require(set.horizonUnits >= 100, "the horizon is below 100");
  int height = 30 + static_cast<int>(set.tasks.size()) * Chart::kTaskRowHeight +
               set.budgetCount * Chart::kBudgetRowHeight;
  require(chart.bitmap->w == set.horizonUnits * 10 && chart.bitmap->h == height, "the chart has the wrong size");
  require(analysis.working.compare(0, 10, "Computing ") == 0, "the report does not begin with the utilisation line");
}

}  // namespace

void runTaskSetBytes(const std::uint8_t* data, std::size_t size, const std::string& directory) {
  QuietWarnings quiet;
  const std::string name = directory + "/set";
  std::ofstream(name + ".in", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  if (!smallEnough(name + ".in")) return;
  try {
    Transcript transcript;
    TaskSet set = TaskSetReader::read(name + ".in", transcript);
    // Any std::runtime_error from here to the report ends the run as a refusal in the catch below.
    Chart::checkSize(set);
    Simulator::checkClockReach(set);
    Simulator::checkRecordSize(set);
    Analysis analysis = analyseTaskSet(set, transcript);
    Simulator simulator(set, transcript);
    Chart chart(set);
    simulator.run();
    chart.drawRecord(set, simulator.schedule);
    checkTasks(set, simulator);
    checkBudgets(simulator);
    checkChart(set, analysis, simulator, chart);
    saveResponseTimes(name, set, analysis, simulator.schedule);
  } catch (const std::runtime_error&) {
    // plenvar refuses this set with a message: a correct outcome.
  }
}
