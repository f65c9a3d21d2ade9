// The progress bar of a long experiment on standard error: how many sets of
// how many are written, and how fast. It is drawn only when standard error
// is a terminal, and redrawn at most ten times a second.
#pragma once

#include <chrono>

class ExperimentProgress {
 public:
  // total sets to write; shown false draws nothing.
  ExperimentProgress(long long total, bool shown);
  // done sets are written; redraws when the last drawing is old enough.
  void update(long long done);
  // Draws the final state and ends the line.
  void finish(long long done);

 private:
  void draw(long long done);

  long long total;   // sets to write
  bool shown;        // whether anything is drawn
  std::chrono::steady_clock::time_point start;      // when the run began
  std::chrono::steady_clock::time_point lastDrawn;  // when the bar was last drawn
};
