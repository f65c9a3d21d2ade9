// What the benchmarks share: a scratch directory for task-set files, standard
// output silenced while plenvar prints its progress, and the number of ticks
// that the tick loop runs for a horizon.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/Analysis.h"
#include "base/Transcript.h"
#include "input/TaskSetReader.h"
#include "model/TaskSet.h"
#include "sim/Simulator.h"

// base.in read, checked, analysed and ready to simulate, as the program
// makes it before its tick loop; silent: nothing is printed.
struct PreparedRun {
  explicit PreparedRun(const std::string& base, bool silent = false)
      : base(base),
        transcript(silent),
        taskSet(checked(TaskSetReader::read(base + ".in", transcript))),
        analysis(analyseTaskSet(taskSet, transcript)),
        simulator(taskSet, transcript) {}

  static TaskSet checked(TaskSet set) {
    Simulator::checkClockReach(set);
    Simulator::checkRecordSize(set);
    return set;
  }

  std::string base;  // the outputs' path without extension
  Transcript transcript;
  TaskSet taskSet;
  Analysis analysis;
  Simulator simulator;
};

// Standard output goes to /dev/null while one of these lives.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }

 private:
  int saved;
};

// A directory under /tmp, made once, for the files of the benchmarks, and
// removed with them at exit: the charts in it are hundreds of megabytes.
inline const std::string& benchDirectory() {
  struct Scratch {
    std::string path;
    Scratch() {
      char pattern[] = "/tmp/plenvar-bench-XXXXXX";
      path = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
  };
  static const Scratch scratch;
  return scratch.path;
}

// The text of a file of the source tree: "bench/h10000_20.in".
inline std::string benchTaskSet(const std::string& file) {
  std::ifstream in(std::string(PLENVAR_SOURCE_DIR) + "/" + file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes name.in with the text into the benchmark directory; returns the base name.
inline std::string writeTaskSet(const std::string& name, const std::string& text) {
  std::string base = benchDirectory() + "/" + name;
  std::ofstream(base + ".in") << text;
  return base;
}

inline long long ticksFor(int horizonUnits) {
  long long ticks = 0;
  for (float clock = 0.0f; clock < horizonUnits; clock = Clock::afterTick(clock)) ++ticks;
  return ticks;
}
