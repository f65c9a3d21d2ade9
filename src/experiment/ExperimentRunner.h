// Judges the sets of one shard of an experiment on several threads and
// writes their rows in k order. Workers take the next set from an atomic
// counter; finished rows wait in a reorder buffer until every row before
// them is written, so the output is always a sorted run of whole lines. A
// stop signal (Ctrl+C) ends the workers after their current set, and only
// the unbroken prefix of finished sets is written. A worker thread that the
// system cannot start (too many threads, too little memory) leaves the run
// to those that started, with a warning; every started thread is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "experiment/ExperimentCsv.h"
#include "experiment/ExperimentOptions.h"
#include "experiment/ExperimentProgress.h"
#include "experiment/ExperimentSummary.h"
#include "experiment/TaskSetGenerator.h"

class ExperimentRunner {
 public:
  // Writes whole rows, one or more, each with its newline; false when the
  // write failed, which ends the run.
  using RowWriter = std::function<bool(const std::string& rows)>;

  // Throws std::invalid_argument when the options describe no sets that can
  // be drawn.
  ExperimentRunner(const ExperimentOptions& options, Judge judge);
  // Stops the workers still running after their current set, and joins them.
  ~ExperimentRunner();
  ExperimentRunner(const ExperimentRunner&) = delete;
  ExperimentRunner& operator=(const ExperimentRunner&) = delete;

  // Sets in this shard.
  long long shardSets() const;
  // The k of this shard's set number j.
  long long kOf(long long j) const { return options.shardIndex + j * options.shardCount; }
  // Set k of the run, as generated.
  std::vector<GeneratedTask> setOf(long long k) const;
  // Generates and judges set k.
  ExperimentRow makeRow(long long k) const;

  // Starts up to workerCount() workers on the sets of this shard, with a
  // warning when fewer can start. Throws std::runtime_error when not one
  // can.
  void start();
  // Writes the rows of this shard, as the started workers finish them, with
  // write (header not included) and adds each to summary. Returns the number
  // of rows written: fewer than shardSets() when a stop signal came or a
  // write failed. Rethrows a worker's exception after all workers have ended.
  long long writeRows(const RowWriter& write, ExperimentSummary& summary, ExperimentProgress& progress);
  // start() and writeRows().
  long long run(const RowWriter& write, ExperimentSummary& summary, ExperimentProgress& progress);

 private:
  void work();
  void waitForAllStarted();
  // Lets the workers that started begin.
  void releaseWorkers();
  // Tells the workers to stop after their current set and joins them all.
  void joinWorkers();
  // Moves the finished rows that follow the written ones into text.
  long long takeWritable(long long written, std::string& text, ExperimentSummary& summary);
  int workerCount() const;

  ExperimentOptions options;   // what to run
  Judge judge;                 // the verdict on each set
  TaskSetGenerator generator;  // makes set k

  std::atomic<long long> next{0};             // the next set number j a worker takes
  std::atomic<bool> failed{false};            // a worker threw, a write failed or the run ended: workers stop
  std::mutex mutex;                           // guards the members below
  std::condition_variable changed;            // a row finished or a worker ended
  std::condition_variable released;           // allStarted became true
  std::map<long long, ExperimentRow> finished;  // rows not yet written, by set number j
  int workersLeft = 0;                        // workers still running
  bool allStarted = false;                    // every thread that could start has: workers may begin
  std::vector<std::thread> workers;           // every worker started, joined by joinWorkers()
  std::exception_ptr failure;                 // the first exception a worker threw
};
