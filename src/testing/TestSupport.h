// Helpers shared by the tests: a scratch directory to run in, files in and
// out, running the real plenvar binary without a display, reading,
// analysing and simulating task-set text and drawing its chart.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "analysis/Analysis.h"
#include "base/Transcript.h"
#include "input/TaskSetReader.h"
#include "model/TaskSet.h"
#include "sim/Simulator.h"

// A fresh directory that the test runs in; removed with its files at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/plenvar-test-XXXXXX";
    path = mkdtemp(pattern);
    char here[4096];
    previous = getcwd(here, sizeof here);
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
  }
  ~ScratchDirectory() {
    if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "cannot leave " << path;
    std::system(("chmod -R u+rwx '" + path + "' && rm -rf '" + path + "'").c_str());
  }
  std::string path;

 private:
  std::string previous;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Everything written to a temporary file (std::tmpfile), which it closes.
inline std::string readAndCloseTemporary(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether a temporary output file (NAME.ext.XXXXXX.tmp) was left in the directory.
inline bool temporaryFilesLeft(const std::string& directory = ".") {
  return std::system(("find '" + directory + "' -name '*.tmp' | grep -q .").c_str()) == 0;
}

// The text with the random letters of every temporary file's name
// (NAME.ext.k3J9xq.tmp) replaced by XXXXXX, so that messages can be compared.
inline std::string withoutRandomName(const std::string& text) {
  return std::regex_replace(text, std::regex("\\.[A-Za-z0-9]{6}\\.tmp"), ".XXXXXX.tmp");
}

// The textbook priority inversion (examples/inversion_none.in without its
// deadline): L (30, 5) locks S from 1 to 4 of its execution; H (20, 2),
// released at 2, needs S at once; M (25, 4), released at 3, needs none.
inline constexpr const char* kClassicInversion =
    "periodic 20 2 255 0 0 offset=2\nsection 0 1 255 160 160 resource=S\n"
    "periodic 25 4 0 160 0 offset=3\n"
    "periodic 30 5 0 0 255\nsection 1 3 160 160 255 resource=S\n";

// What plenvar prints on standard error first when it runs without a display.
inline constexpr const char* kNoWindow = "plenvar: cannot open the window (no display); going on without it\n";

// What one run of the plenvar binary left behind.
struct ProgramRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a run that wrote .stdout and .stderr ended, from its wait status (a
// signal counts as 128 + its number); both files are removed.
inline ProgramRun collectRun(int status) {
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(".stdout");
  run.err = readFile(".stderr");
  std::remove(".stdout");
  std::remove(".stderr");
  return run;
}

// Runs plenvar with the arguments in the current directory, without a
// display, and collects its status and output. environment holds extra
// VARIABLE=VALUE words for env, already quoted.
inline ProgramRun runPlenvar(const std::vector<std::string>& arguments, const std::string& environment = "") {
  std::string command = "env -u DISPLAY " + environment + " '" + std::string(PLENVAR_BINARY) + "'";
  for (const auto& argument : arguments) command += " '" + argument + "'";
  command += " >.stdout 2>.stderr </dev/null";
  return collectRun(std::system(command.c_str()));
}

// A task set read from name.in, checked, analysed and ready to simulate, as
// the program makes it before its tick loop; what the reader and the
// analysis print goes to standard output.
struct LoadedSet {
  explicit LoadedSet(const std::string& name, Protocol protocol = Protocol::kNone)
      : name(name),
        taskSet(checked(TaskSetReader::read(name + ".in", transcript), protocol)),
        analysis(analyseTaskSet(taskSet, transcript)),
        simulator((transcript.print("timeSize %d\n", taskSet.horizonUnits), taskSet), transcript) {}

  static TaskSet checked(TaskSet set, Protocol protocol) {
    set.protocol = protocol;
    Simulator::checkClockReach(set);
    Simulator::checkRecordSize(set);
    return set;
  }

  std::string name;       // the outputs' base: name.out, name.json
  Transcript transcript;  // standard output
  TaskSet taskSet;
  Analysis analysis;
  Simulator simulator;
};

// Writes name.in with the text and loads it, with what it prints kept in
// printed.
inline std::unique_ptr<LoadedSet> loadTaskSet(const std::string& name, const std::string& text,
                                              std::string* printed = nullptr, Protocol protocol = Protocol::kNone) {
  writeFile(name + ".in", text);
  testing::internal::CaptureStdout();
  std::unique_ptr<LoadedSet> loaded;
  try {
    loaded = std::make_unique<LoadedSet>(name, protocol);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  std::string output = testing::internal::GetCapturedStdout();
  if (printed) *printed = output;
  return loaded;
}

// The exact clock for as long as it lives.
class ExactClockScope {
 public:
  ExactClockScope() { Clock::useExact(true); }
  ~ExactClockScope() { Clock::useExact(false); }
};

// Steps the simulation tick by tick while the clock is below until and lists,
// for every task in priority order, the tick index of each tick it ran in.
inline std::vector<std::vector<long long>> runningColumns(Simulator& simulator, Time until) {
  std::vector<std::vector<long long>> columns(simulator.tasks.size());
  testing::internal::CaptureStdout();
  while (simulator.currentTime < until) {
    long long column = Clock::tickIndex(simulator.currentTime);
    simulator.runTick();
    for (std::size_t i = 0; i < simulator.tasks.size(); ++i) {
      if (simulator.tasks[i]->running) columns[i].push_back(column);
    }
  }
  testing::internal::GetCapturedStdout();
  return columns;
}

// Runs the whole simulation quietly.
inline void simulate(LoadedSet& loaded) {
  testing::internal::CaptureStdout();
  loaded.simulator.run();
  testing::internal::GetCapturedStdout();
}

// As the program does: makes the chart before the simulation, runs the
// simulation quietly, then draws on the chart what the record holds.
inline std::unique_ptr<Chart> simulateAndDraw(LoadedSet& loaded) {
  auto chart = std::make_unique<Chart>(loaded.taskSet);
  simulate(loaded);
  chart->drawRecord(loaded.taskSet, loaded.simulator.schedule);
  return chart;
}
