// Runs what the command line asked for: each task set in turn through the
// viewer, each with its own standard-output block, output files and window,
// and ends with the worst status. Also where the paths of a task set are
// worked out and where standard output is checked before exit.
#pragma once

#include <string>
#include <vector>

#include "cli/Settings.h"

// Where one task set is read from and where its outputs go.
struct TaskSetPaths {
  std::string input;       // the task-set file: TASKSET, with ".in" added unless it has it or is a file
  std::string outputBase;  // the outputs without extension: beside input, or in the output directory
};

// TASKSET `x`, `x.in` and `dir/x.in` read `x.in` / `dir/x.in`; the outputs
// are named after the base name `x`, beside the input or in outputDir. When
// `x.in` does not exist and `x` is a regular file, `x` itself is read, and
// its outputs are named without its extension: `easy.txt` writes `easy.bmp`.
TaskSetPaths taskSetPaths(const std::string& taskSet, const std::string& outputDir);

// Why the task sets of one run cannot all be run: two would write the same
// file, or one would write over a task-set file (its own included), compared
// where the files really are (through links and ".."); "" when they can.
// taskSets are the arguments, paths theirs; outputs says which files are
// written.
std::string outputClash(const std::vector<std::string>& taskSets, const std::vector<TaskSetPaths>& paths,
                        const Outputs& outputs);
// The status of a run in which nothing failed but a deadline was missed,
// with --fail-on-miss.
constexpr int kDeadlineMissedStatus = 3;

// The status that wins of two: the higher, except that kDeadlineMissedStatus
// ranks below every failure, so that an error or a signal is never hidden by
// a miss.
int worstStatus(int one, int other);

// Runs one task set; an error is printed on standard error. Returns its
// exit status: 0, 1 for an error, 128 + signal when stopped, and
// kDeadlineMissedStatus otherwise when a deadline was missed under
// --fail-on-miss.
int runTaskSet(const TaskSetPaths& paths, const Settings& settings);

// Runs every task set, even after one fails, and returns the worst status
// (worstStatus). A stop signal ends the whole run. Task sets whose outputs
// clash are a usage error (status 2), found before anything is run. With more
// than one set, messages without a file position name the set they are about.
int runAll(const Settings& settings);
