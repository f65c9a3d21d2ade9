/*
 * Runs plenvar over the task sets in the settings, or hands the whole run to runExperiment. For
 * each set, taskSetPaths derives its input and output paths, runTaskSet runs the viewer, and
 * worstStatus folds each status into one. A stop signal ends the loop after the current set, and
 * finishStandardOutput turns a failed flush or write on standard output into status 1.
 */
#include "Run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "Clock.h"
#include "Diagnostics.h"
#include "Experiment.h"
#include "Interface.h"
#include "MissReport.h"
#include "Signals.h"

namespace {

const std::string kExtension = ".in";

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// "dir/" and "dir" name the same directory; "/" stays itself.
std::string withoutTrailingSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

}  // namespace

// The input always ends in ".in" and the output base is the input without it. With an output
// directory, only the stem's last path part is kept under it: "sets/a" with "out/" gives
// "sets/a.in" and "out/a", and with "/" it gives "/a".
TaskSetPaths taskSetPaths(const std::string& taskSet, const std::string& outputDir) {
  bool hasExtension = endsWith(taskSet, kExtension);
  std::string stem = hasExtension ? taskSet.substr(0, taskSet.size() - kExtension.size()) : taskSet;
  TaskSetPaths paths{hasExtension ? taskSet : taskSet + kExtension, stem};
  if (!outputDir.empty()) {
    std::string directory = withoutTrailingSlashes(outputDir);
    paths.outputBase = (directory == "/" ? "" : directory) + "/" + baseName(stem);
  }
  return paths;
}

// A missed deadline ranks above 0 but below any other nonzero status: paired with 0 it is kept,
// paired with any other status that status wins. Otherwise the larger status wins.
int worstStatus(int one, int other) {
  if (one == kDeadlineMissedStatus) return other == 0 ? one : other;
  if (other == kDeadlineMissedStatus) return one == 0 ? other : one;
  return std::max(one, other);
}

int runTaskSet(const TaskSetPaths& paths, const Settings& settings) {
  try {
    Interface viewer(paths.input, paths.outputBase, !settings.noWindow, settings.outputs);
    viewer.run();
    bool missed = settings.failOnMiss && missedAnyDeadline(*viewer.timeLine);
    return worstStatus(viewer.close(), missed ? kDeadlineMissedStatus : 0);
  } catch (const Stopped&) {
    return 128 + stopSignal();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", namingSet("plenvar: out of memory").c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}

int runAll(const Settings& settings) {
  setQuiet(settings.quiet);
  if (settings.experiment) return runExperiment(settings.experimentOptions, judgeTaskSet);
  Clock::useExact(settings.exactClock);
  bool nameSets = settings.taskSets.size() > 1;
  int worst = 0;
  for (const auto& taskSet : settings.taskSets) {
    TaskSetPaths paths = taskSetPaths(taskSet, settings.outputDir);
    if (nameSets) setCurrentSet(paths.input);
    worst = worstStatus(worst, runTaskSet(paths, settings));
    if (stopSignal()) break;
  }
  setCurrentSet("");
  return worst;
}

int finishStandardOutput() {
  errno = 0;
  bool flushFailed = std::fflush(stdout) != 0;
  // If the flush succeeded but the stream's error flag was set by an earlier write, this call left
  // no errno, so EIO is reported.
  int error = flushFailed ? errno : EIO;
  if (!flushFailed && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "plenvar: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}
