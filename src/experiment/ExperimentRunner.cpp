#include "experiment/ExperimentRunner.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include "base/Signals.h"

ExperimentRunner::ExperimentRunner(const ExperimentOptions& options, Judge judge)
    : options(options), judge(std::move(judge)), generator(options.tasks, options.periods) {}

long long ExperimentRunner::shardSets() const {
  long long total = options.totalSets();
  if (total <= options.shardIndex) return 0;
  return (total - options.shardIndex + options.shardCount - 1) / options.shardCount;
}

ExperimentRow ExperimentRunner::makeRow(long long k) const {
  ExperimentRow row;
  row.k = k;
  row.seed = options.seed;
  row.tasks = options.tasks;
  row.targetUtilisation = options.targetUtilisation(k);
  std::vector<GeneratedTask> tasks = generator.generate(options.seed, k, row.targetUtilisation);
  for (const GeneratedTask& task : tasks) row.actualUtilisation += task.computation / task.period;
  row.hyperperiod = hyperperiodOf(tasks);
  row.verdict = judge(tasks);
  return row;
}

int ExperimentRunner::workerCount() const {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return options.jobs > 0 ? options.jobs : std::max(cores, 1);
}

void ExperimentRunner::work() {
  try {
    long long count = shardSets();
    while (!stopSignal() && !failed) {
      long long j = next++;
      if (j >= count) break;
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

long long ExperimentRunner::takeWritable(long long written, std::string& text, ExperimentSummary& summary) {
  for (auto row = finished.find(written); row != finished.end(); row = finished.find(written)) {
    text += csvLine(row->second);
    summary.add(row->second);
    finished.erase(row);
    ++written;
  }
  return written;
}

long long ExperimentRunner::run(std::ostream& out, ExperimentSummary& summary, ExperimentProgress& progress) {
  next = 0;
  failed = false;
  failure = nullptr;
  finished.clear();
  int count = workerCount();
  workersLeft = count;
  std::vector<std::thread> workers;
  for (int i = 0; i < count; ++i) workers.emplace_back(&ExperimentRunner::work, this);

  long long written = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait_for(lock, std::chrono::milliseconds(100),
                     [&] { return workersLeft == 0 || finished.count(written); });
    bool last = workersLeft == 0;
    std::string text;
    written = takeWritable(written, text, summary);
    lock.unlock();
    out << text << std::flush;
    progress.update(written);
    lock.lock();
    if (last || !out) break;
  }
  lock.unlock();
  failed = failed || !out;
  for (std::thread& worker : workers) worker.join();
  progress.finish(written);
  if (failure) std::rethrow_exception(failure);
  if (!out) throw std::runtime_error("cannot write the rows");
  return written;
}
