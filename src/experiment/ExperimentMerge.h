// Puts the CSV files of the shards of one experiment back together into
// exactly the CSV that a single run writes: the settings line, the header,
// the rows sorted by k, each copied unchanged. Files of different settings,
// files that overlap, and files that leave out sets of the run the settings
// describe (a missing last shard too) are refused with what is wrong and
// where; so are cut lines, lines longer than any row, and files that cannot
// be read, with the reason.
#pragma once

#include <string>
#include <vector>

#include "experiment/ExperimentSummary.h"

// The merged CSV text; summary is made anew for the run's columns and
// every row is added to it. Throws
// std::runtime_error for a file that cannot be read, a line that is not a
// row, two settings, a set in two files, or missing sets (every k of the
// run must be present). A stop signal while a file is awaited throws
// Stopped.
std::string mergeShardFiles(const std::vector<std::string>& paths, ExperimentSummary& summary);
