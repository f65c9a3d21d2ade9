// The table that an experiment prints on standard output: for every
// utilisation step, how many sets were judged and which share of them each
// of the three judges accepted. Rows come in k order, so the sets of a step
// are consecutive; a merge builds the same table from the rows it reads.
#pragma once

#include <string>
#include <vector>

#include "experiment/ExperimentCsv.h"

class ExperimentSummary {
 public:
  void add(const ExperimentRow& row);
  // The table, one line per step, with a header line.
  std::string table() const;
  // Sets that were not simulated (missedJobs -1), over every step.
  long long unsimulated() const { return notSimulated; }

 private:
  struct Step {
    double target = 0.0;          // the step's target utilisation
    long long sets = 0;           // sets judged
    long long utilisation = 0;    // accepted by the utilisation bound
    long long responseTime = 0;   // accepted by the response-time test
    long long simulation = 0;     // accepted by the simulation
  };
  std::vector<Step> steps;  // in order of target utilisation
  long long notSimulated = 0;  // sets with missedJobs -1: their hyperperiod was too long to simulate
};
