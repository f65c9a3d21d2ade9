/*
 * Judges the sets of one shard on worker threads and hands their rows to a writer in set order.
 * Workers claim set numbers from the atomic counter next and park rows in finished. writeRows
 * drains their consecutive front until no worker is left or a write fails.
 */
#include "experiment/ExperimentRunner.h"

#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"

ExperimentRunner::ExperimentRunner(const ExperimentOptions& options, Judge judge)
    : options(options), judge(std::move(judge)), generator(options.tasks, options.periods, options.deadlines) {}

long long ExperimentRunner::shardSets() const {
  long long total = options.totalSets();
  if (total <= options.shardIndex) return 0;
  // Ceiling count of k = shardIndex, shardIndex + shardCount, … below total: 28 sets in 5 shards
  // give (28 - 3 + 4) / 5 = 5 sets to shard 3, namely 3, 8, 13, 18, 23.
  return (total - options.shardIndex + options.shardCount - 1) / options.shardCount;
}

std::vector<GeneratedTask> ExperimentRunner::setOf(long long k) const {
  return generator.generate(options.seed, k, options.targetUtilisation(k));
}

ExperimentRow ExperimentRunner::makeRow(long long k) const {
  ExperimentRow row;
  row.k = k;
  row.seed = options.seed;
  row.tasks = options.tasks;
  row.targetUtilisation = options.targetUtilisation(k);
  std::vector<GeneratedTask> tasks = setOf(k);
  row.actualUtilisation = TaskSetGenerator::utilisationOf(tasks);
  row.hyperperiod = hyperperiodOf(tasks);
  for (Policy policy : options.policies) row.verdicts.push_back(judge(tasks, policy));
  return row;
}

int ExperimentRunner::workerCount() const {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  // A positive jobs wins; otherwise one worker per core, and at least one, since
  // hardware_concurrency may report 0.
  return options.jobs > 0 ? options.jobs : std::max(cores, 1);
}

void ExperimentRunner::work() {
  waitForAllStarted();
  try {
    long long count = shardSets();
    while (!stopSignal() && !failed) {
      // The atomic increment hands each j to exactly one worker; a j past the shard ends this
      // worker.
      long long j = next++;
      if (j >= count) break;
      // Judging happens without the lock, so workers run in parallel and only the insertion is
      // serialised.
      ExperimentRow row = makeRow(kOf(j));
      std::lock_guard<std::mutex> lock(mutex);
      finished.emplace(j, row);
      changed.notify_one();
    }
  } catch (const Stopped&) {
    // A set cut short by Ctrl+C has no verdict: it is not recorded.
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::current_exception();
    failed = true;
  }
  std::lock_guard<std::mutex> lock(mutex);
  --workersLeft;
  changed.notify_one();
}

// Workers begin together, so a worker that ends early never makes room for
// one more: how many could start does not depend on how fast the first ran.
void ExperimentRunner::waitForAllStarted() {
  std::unique_lock<std::mutex> lock(mutex);
  released.wait(lock, [&] { return allStarted; });
}

void ExperimentRunner::releaseWorkers() {
  std::lock_guard<std::mutex> lock(mutex);
  allStarted = true;
  released.notify_all();
}

long long ExperimentRunner::takeWritable(long long written, std::string& text, ExperimentSummary& summary) {
  // Takes only an unbroken run from written: with rows 0, 1 and 3 finished, rows 0 and 1 go, 2 is
  // returned and 3 waits. The caller holds the mutex.
  for (auto row = finished.find(written); row != finished.end(); row = finished.find(written)) {
    text += csvLine(row->second);
    summary.add(row->second);
    finished.erase(row);
    ++written;
  }
  return written;
}

ExperimentRunner::~ExperimentRunner() { joinWorkers(); }

void ExperimentRunner::start() {
  next = 0;
  failed = false;
  failure = nullptr;
  finished.clear();
  workersLeft = 0;
  allStarted = false;
  int wanted = workerCount();
  std::string reason;
  for (int i = 0; i < wanted; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++workersLeft;
    }
    try {
      // Creating a thread throws std::system_error when the system refuses it; the first refusal
      // ends the loop.
      workers.emplace_back(&ExperimentRunner::work, this);
    } catch (const std::exception& error) {
      std::lock_guard<std::mutex> lock(mutex);
      --workersLeft;
      reason = error.what();
      break;
    }
  }
  releaseWorkers();
  if (workers.empty()) throw std::runtime_error(format("cannot start a worker thread: %s", reason.c_str()));
  if (static_cast<int>(workers.size()) < wanted) {
    warn(format("plenvar experiment: warning: only %zu of %d worker threads could start (%s); the run goes on "
                "with them",
                workers.size(), wanted, reason.c_str()));
  }
}

void ExperimentRunner::joinWorkers() {
  // Makes every worker leave its loop after its current set, so the joins below return.
  failed = true;
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }
  workers.clear();
}

long long ExperimentRunner::run(const RowWriter& write, ExperimentSummary& summary, ExperimentProgress& progress) {
  start();
  return writeRows(write, summary, progress);
}

long long ExperimentRunner::writeRows(const RowWriter& write, ExperimentSummary& summary,
                                      ExperimentProgress& progress) {
  long long written = 0;
  bool writeFailed = false;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // The timeout wakes the writer at least every 100 ms, so progress is redrawn even when no row
    // arrives.
    changed.wait_for(lock, std::chrono::milliseconds(100),
                     [&] { return workersLeft == 0 || finished.count(written); });
    // Read before taking rows: once no worker is left, every row is already in finished, so this
    // pass takes the last.
    bool last = workersLeft == 0;
    std::string text;
    long long taken = takeWritable(written, text, summary);
    lock.unlock();
    // Written without the lock so workers keep adding rows; on failure written keeps its old
    // value.
    writeFailed = !text.empty() && !write(text);
    failed = failed || writeFailed;
    if (!writeFailed) written = taken;
    progress.update(written);
    lock.lock();
    if (last || writeFailed) break;
  }
  lock.unlock();
  joinWorkers();
  progress.finish(written);
  if (failure) std::rethrow_exception(failure);
  return written;
}
