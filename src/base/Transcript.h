// What a run tells on standard output as it goes: the echo of the task set
// as read, the priority order, the tests' working and verdicts, and the
// simulation's notes. The reader, the analysis and the simulator each write
// their part through one Transcript; a silent one (the experiment's judge)
// prints nothing.
#pragma once

class Transcript {
 public:
  explicit Transcript(bool silent = false) : silent(silent) {}

  // printf to standard output, unless silent.
  void print(const char* pattern, ...) const __attribute__((format(printf, 2, 3)));

  bool silent;  // nothing is printed
};
