// The table that an experiment prints on standard output: for every
// utilisation step, the mean actual utilisation of its sets, how many were
// judged, and which share of them each of the three judges accepted, with
// the 95% Wilson score interval of each share. The simulation's share is
// over the sets that were simulated, n/a when none was. Rows come in k
// order, so the sets of a step are consecutive; a merge builds the same
// table from the rows it reads.
#pragma once

#include <string>
#include <vector>

#include "experiment/ExperimentCsv.h"

// A share and its 95% Wilson score interval.
struct Share {
  double ratio;  // accepted / judged
  double low;    // the interval's ends
  double high;
};

// The share of accepted among judged (at least 1), with its Wilson interval:
// unlike the normal approximation it stays within [0, 1] and is not empty
// at 0 or 1.
Share wilsonShare(long long accepted, long long judged);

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
    double actual = 0.0;          // sum of the sets' actual utilisations
    long long sets = 0;           // sets judged
    long long utilisation = 0;    // accepted by the utilisation bound
    long long responseTime = 0;   // accepted by the response-time test
    long long simulated = 0;      // sets simulated
    long long simulation = 0;     // accepted by the simulation
  };
  std::vector<Step> steps;  // in order of target utilisation
  long long notSimulated = 0;  // sets with missedJobs -1: their hyperperiod was too long to simulate
};
