// Judges the sets of one shard of an experiment on several threads and
// writes their rows in k order. Workers take the next set from an atomic
// counter; finished rows wait in a reorder buffer until every row before
// them is written, so the output is always a sorted run of whole lines. A
// stop signal (Ctrl+C) ends the workers after their current set, and only
// the unbroken prefix of finished sets is written.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <ostream>

#include "experiment/ExperimentCsv.h"
#include "experiment/ExperimentOptions.h"
#include "experiment/ExperimentProgress.h"
#include "experiment/ExperimentSummary.h"
#include "experiment/TaskSetGenerator.h"

class ExperimentRunner {
 public:
  // Throws std::invalid_argument when the options describe no sets that can
  // be drawn.
  ExperimentRunner(const ExperimentOptions& options, Judge judge);

  // Sets in this shard.
  long long shardSets() const;
  // The k of this shard's set number j.
  long long kOf(long long j) const { return options.shardIndex + j * options.shardCount; }
  // Generates and judges set k.
  ExperimentRow makeRow(long long k) const;

  // Writes the rows of this shard to out (header not included) and adds each
  // to summary. Returns the number of rows written: fewer than shardSets()
  // when a stop signal came. Rethrows a worker's exception after all
  // workers have ended.
  long long run(std::ostream& out, ExperimentSummary& summary, ExperimentProgress& progress);

 private:
  void work();
  // Moves the finished rows that follow the written ones into text.
  long long takeWritable(long long written, std::string& text, ExperimentSummary& summary);
  int workerCount() const;

  ExperimentOptions options;   // what to run
  Judge judge;                 // the verdict on each set
  TaskSetGenerator generator;  // makes set k

  std::atomic<long long> next{0};             // the next set number j a worker takes
  std::atomic<bool> failed{false};            // a worker threw; the others stop
  std::mutex mutex;                           // guards the members below
  std::condition_variable changed;            // a row finished or a worker ended
  std::map<long long, ExperimentRow> finished;  // rows not yet written, by set number j
  int workersLeft = 0;                        // workers still running
  std::exception_ptr failure;                 // the first exception a worker threw
};
