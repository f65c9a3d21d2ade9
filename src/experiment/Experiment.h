// `plenvar experiment`: runs the sets of an experiment (or one shard of
// them), writing the CSV and printing the summary of acceptance ratios, or
// merges the CSV files of shards into the CSV of one run.
#pragma once

#include "experiment/ExperimentJudge.h"
#include "experiment/ExperimentOptions.h"

// Does what the options ask, with judge giving each set's verdict. The CSV
// is replaced whole or not at all (through OutputFile). Returns the exit
// status: 0 when done, 1 after a message on standard error, 128 + the signal
// when a stop signal ended the run, after the summary of the sets judged by
// then (an old CSV stays as it was; rows on standard output are whole).
int runExperiment(const ExperimentOptions& options, const Judge& judge);
