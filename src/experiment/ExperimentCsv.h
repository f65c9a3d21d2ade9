// One CSV row per judged set, and reading it back. Real numbers are written
// in their shortest form that reads back to the same double, integers and
// verdicts (0 or 1) as plain numbers, so a row is the same text whichever
// process wrote it, and a merge of shards can copy rows unchanged. A row has
// six cells on the set, then a group of five for each policy judged: the two
// tests, simulationAccepted, missedJobs and worstResponseOverPeriod. A set
// that was not simulated has its three simulation cells empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "experiment/ExperimentJudge.h"

// How a run's columns are named. A run of rm alone with deadlines equal to
// periods names them plainly, as runs did before there were policies, so
// that its CSV reads as theirs did; any other run puts its policy before
// each name of a group ("edf.simulationAccepted"), and edf's exact test is
// demandAccepted.
struct CsvLayout {
  std::vector<Policy> policies{Policy::kRm};  // the policies judged, a group each, in this order
  bool grouped = false;                       // the names start with their policy
};

struct ExperimentRow {
  long long k = 0;                 // the set's number in the run
  std::uint64_t seed = 0;          // the run's seed
  int tasks = 0;                   // tasks in the set
  double targetUtilisation = 0.0;  // the utilisation step the set was drawn for
  double actualUtilisation = 0.0;  // sum of C/T of the generated tasks, in double
  long long hyperperiod = 0;       // least common multiple of the periods; -1 above 2^63 - 1
  std::vector<Verdict> verdicts;   // the judge's answer under each policy of the run, in its order
};

// The header line, without its newline.
std::string csvHeader(const CsvLayout& layout = {});

// The row as one line, with its newline.
std::string csvLine(const ExperimentRow& row);

// Reads a line written by csvLine (without its newline) in a run of this
// layout; throws std::invalid_argument saying which column is wrong. Empty
// simulation cells give missedJobs -1.
ExperimentRow parseCsvLine(const std::string& line, const CsvLayout& layout = {});

// The shortest text that reads back to exactly this double.
std::string shortestDouble(double value);

// The least common multiple of the periods, or -1 when it passes 2^63 - 1.
long long hyperperiodOf(const std::vector<GeneratedTask>& tasks);
