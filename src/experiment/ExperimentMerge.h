// Puts the CSV files of the shards of one experiment back together into
// exactly the CSV that a single run writes: one header, the rows sorted by k,
// each copied unchanged. Files that overlap, come from different seeds, or
// leave sets out are refused with what is wrong and where.
#pragma once

#include <string>
#include <vector>

#include "experiment/ExperimentSummary.h"

// The merged CSV text; every row is also added to summary. Throws
// std::runtime_error for a file that cannot be read, a line that is not a
// row, a set in two files, two seeds, or missing sets (every k from 0 to the
// largest must be present).
std::string mergeShardFiles(const std::vector<std::string>& paths, ExperimentSummary& summary);
