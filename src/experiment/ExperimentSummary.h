// The table that an experiment prints on standard output: for every
// utilisation step, the mean actual utilisation of its sets, how many were
// judged, and under each policy judged which share of them each of the three
// judges accepted, with the 95% Wilson score interval of each share. The
// simulation's share is over the sets that were simulated, n/a when none
// was. Rows come in k order, so the sets of a step are consecutive; a merge
// builds the same table from the rows it reads.
#pragma once

#include <string>
#include <utility>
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
  // A summary of rows of this layout; a grouped one names each column's policy.
  explicit ExperimentSummary(CsvLayout layout = {}) : layout(std::move(layout)) {}

  void add(const ExperimentRow& row);
  // The table, one line per step, with a header line.
  std::string table() const;
  // Sets that were not simulated (missedJobs -1), over every step.
  long long unsimulated() const { return notSimulated; }

 private:
  // The counts of one policy in one step.
  struct Counts {
    long long utilisation = 0;    // accepted by the bound test
    long long responseTime = 0;   // accepted by the exact test: response times, or under edf the demand
    long long simulated = 0;      // sets simulated
    long long simulation = 0;     // accepted by the simulation
  };
  struct Step {
    double target = 0.0;          // the step's target utilisation
    double actual = 0.0;          // sum of the sets' actual utilisations
    long long sets = 0;           // sets judged
    std::vector<Counts> policies;  // one per policy of the layout
  };
  CsvLayout layout;         // the policies whose counts each step holds
  std::vector<Step> steps;  // in order of target utilisation
  long long notSimulated = 0;  // sets with missedJobs -1: their hyperperiod was too long to simulate
};
