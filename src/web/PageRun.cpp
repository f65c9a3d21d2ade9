/*
 * Runs one task set for the page from NAME.in to its reports, timing only the simulation. It reads
 * the set, refuses it if the horizon or the simulator's limits are exceeded, then analyses,
 * simulates, reports misses and writes the three output files. Any exception is printed to
 * standard error and leaves the status at 1. The simulation time is kept in a file-level variable
 * that lastSimulationMilliseconds reads.
 */
#include "web/PageRun.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "analysis/Analysis.h"
#include "base/Diagnostics.h"
#include "base/Format.h"
#include "input/TaskSetReader.h"
#include "model/Clock.h"
#include "report/ReportFiles.h"
#include "sim/Simulator.h"

namespace {

// Set only after a simulation finishes, so a run that throws earlier leaves the previous run's
// value.
double simulationMilliseconds = 0.0;

void refuseLongHorizon(const TaskSet& set) {
  // A horizon equal to the limit passes: 100000 runs, 100001 throws.
  if (set.horizonUnits <= PageRun::kLongestHorizon) return;
  throw std::runtime_error(format("%s: the horizon of %d time units is more than a page simulates (at most %d); "
                                  "expected a shorter hyperperiod, or plenvar itself for this set",
                                  printable(set.path).c_str(), set.horizonUnits, PageRun::kLongestHorizon));
}

Schedule simulate(const TaskSet& set, const Transcript& transcript) {
  auto start = std::chrono::steady_clock::now();
  Simulator simulator(set, transcript);
  simulator.run();
  simulationMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return std::move(simulator.schedule);
}

}  // namespace

int PageRun::run() const {
  Clock::useExact(exactClock);
  Transcript transcript;
  int status = 1;
  try {
    TaskSet set = TaskSetReader::read(name + ".in", transcript, policy);
    // Set after reading, so the option's protocol is the one analysed and simulated.
    set.protocol = protocol;
    refuseLongHorizon(set);
    Simulator::checkClockReach(set);
    Simulator::checkRecordSize(set);
    Analysis analysis = analyseTaskSet(set, transcript);
    transcript.print("timeSize %d\n", set.horizonUnits);
    Schedule record = simulate(set, transcript);
    reportMisses(set, record);
    bool written = saveResponseTimes(name, set, analysis, record);
    // Each save call comes before the &&, so every file is still attempted after an earlier one
    // fails; the status is 0 only if all three succeed.
    written = saveScheduleJson(name, set, analysis, record) && written;
    written = saveHtml(name, set, analysis, record) && written;
    status = written ? 0 : 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "plenvar: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  // Flushed here so the page sees all output before it gets the status.
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

double PageRun::lastSimulationMilliseconds() { return simulationMilliseconds; }
