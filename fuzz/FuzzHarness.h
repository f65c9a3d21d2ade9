// Runs one task-set file, given as raw bytes, through everything plenvar does
// with it short of the window and the image file: reading, ordering, both
// schedulability tests, the simulation, the chart and the report. The fuzz
// target and the test that replays the kept corpus share it, so a finding
// stays a regression test. Sets whose horizon or row count would make one
// input slow or large are skipped before any row is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest horizon and most rows (tasks and budgets) that one input may have.
constexpr long long kFuzzHorizonLimit = 2000;
constexpr int kFuzzRowLimit = 40;

// Writes the bytes as a task-set file into directory and runs it. Returns
// normally both for a set that runs and for one that plenvar refuses with a
// message; throws std::logic_error when a finished run breaks an invariant of
// the simulation.
void runTaskSetBytes(const std::uint8_t* data, std::size_t size, const std::string& directory);
