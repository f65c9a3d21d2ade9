#include "experiment/Experiment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/OutputFile.h"
#include "base/Signals.h"
#include "experiment/ExperimentMerge.h"
#include "experiment/ExperimentRunner.h"
#include "experiment/ExperimentSettings.h"
#include "model/Clock.h"

namespace {

// The summary goes to standard output, unless the CSV does.
void printSummary(const ExperimentOptions& options, const ExperimentSummary& summary) {
  std::fputs(summary.table().c_str(), options.output == "-" ? stderr : stdout);
  if (summary.unsimulated() > 0) {
    warn(format("plenvar experiment: warning: %lld sets were not simulated, as their hyperperiod is above %lld; the "
                "simulation's share is over the sets simulated (their cells in the CSV are empty)",
                summary.unsimulated(), kLongestSimulatedHyperperiod));
  }
}

// Writes all of text to the descriptor, going on after an interruption;
// false with errno set when a write failed.
bool writeAll(int descriptor, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0 && errno != EINTR) return false;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Rows on standard output, unbuffered. Rows that cannot be written whole
// to a regular file (a file size limit, a full disk) are cut off again, so
// that the file ends with a whole row.
bool writeToStandardOutput(const std::string& text) {
  off_t before = lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (writeAll(STDOUT_FILENO, text)) return true;
  int error = errno;
  if (before >= 0 && ftruncate(STDOUT_FILENO, before) != 0) error = errno;
  errno = error;
  return false;
}

// Writes what produce gives to the file (the CSV or a set), or to standard
// output for "-". Returns false after a message on standard error when it
// could not; a stop signal that came meanwhile leaves an old file as it was
// and throws Stopped.
bool writeOutput(const std::string& path, const std::function<bool(const ExperimentRunner::RowWriter&)>& produce) {
  int error = 0;
  if (path == "-") {
    std::fflush(stdout);
    bool written = produce([&error](const std::string& text) {
      if (writeToStandardOutput(text)) return true;
      error = errno;
      return false;
    });
    if (!written) std::fprintf(stderr, "plenvar experiment: cannot write standard output: %s\n", std::strerror(error));
    return written;
  }
  return OutputFile::replace(
      path,
      [&](std::FILE* file) {
        bool written = produce([&](const std::string& text) {
          if (std::fwrite(text.data(), 1, text.size(), file) == text.size()) return true;
          error = errno;
          return false;
        });
        // The write's own error, whatever the run did after it.
        errno = error;
        return written;
      },
      OutputFile::OpenFailure::kCannotWrite);
}

// Writes text, all known beforehand, as writeOutput does.
bool writeWhole(const std::string& path, const std::string& text) {
  return writeOutput(path, [&text](const ExperimentRunner::RowWriter& write) { return write(text); });
}

int mergeShards(const ExperimentOptions& options) {
  ExperimentSummary summary;
  std::string text = mergeShardFiles(options.merge, summary);
  if (!writeWhole(options.output, text)) return 1;
  printSummary(options, summary);
  return 0;
}

// Set K as a task-set file: the run's settings, the set's row of the CSV, and
// its tasks in priority order, as the judge simulated them.
int writeSet(const ExperimentOptions& options, const Judge& judge) {
  options.check();
  ExperimentRunner runner(options, judge);
  long long k = options.writeSet;
  std::string text = ExperimentSettings(options).line() + "\n" +
                     format("# Set %lld of that run. Its row of the CSV:\n# ", k) + csvHeader(options.layout()) + "\n# " +
                     csvLine(runner.makeRow(k)) + taskSetText(inPriorityOrder(runner.setOf(k)));
  return writeWhole(options.output, text) ? 0 : 1;
}

int runSets(const ExperimentOptions& options, const Judge& judge) {
  options.check();
  ExperimentRunner runner(options, judge);
  ExperimentSummary summary(options.layout());
  ExperimentProgress progress(runner.shardSets(), isatty(STDERR_FILENO));
  // Threads first: a run that cannot start touches no file.
  runner.start();
  bool written = false;
  try {
    written = writeOutput(options.output, [&](const ExperimentRunner::RowWriter& write) {
      if (!write(ExperimentSettings(options).line() + "\n" + csvHeader(options.layout()) + "\n")) return false;
      return runner.writeRows(write, summary, progress) == runner.shardSets() || stopSignal();
    });
  } catch (const Stopped&) {
    // The old CSV stays as it was; the summary tells what was judged.
  }
  if (!written && !stopSignal()) return 1;
  printSummary(options, summary);
  if (stopSignal()) return 128 + stopSignal();
  return 0;
}

}  // namespace

int runExperiment(const ExperimentOptions& options, const Judge& judge) {
  catchStopSignals();
  // The simulation judges in the textbook's time, as --exact-clock does.
  Clock::useExact(true);
  try {
    if (!options.merge.empty()) return mergeShards(options);
    if (options.writeSet >= 0) return writeSet(options, judge);
    return runSets(options, judge);
  } catch (const Stopped&) {
    return 128 + stopSignal();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "plenvar experiment: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "plenvar experiment: %s\n", error.what());
  }
  return 1;
}
