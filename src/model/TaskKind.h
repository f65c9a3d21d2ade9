// The kinds of task and the one table that names each: the keyword that
// creates it in a task-set file, the prefix of its chart row and report lines
// ("T1", "SS2") and its name in the JSON report. The reader, the simulation
// and the reports all read this table. The old spellings among its texts
// are kept on purpose (base/KeptTexts.h).
#pragma once

#include <string>

struct TaskKind {
  enum Value { kPeriodic = 0, kSimpleSporadic = 1, kDeferrable = 2, kPolling = 3 };

  // The kind that a keyword creates, or -1 for a keyword that creates no
  // task. Keywords are compared exactly, letter case included.
  static int ofKeyword(const std::string& keyword);
  static const char* prefix(int kind);    // "T", "SS", "DS", "PS"; "UNKNOW" for any other
  static const char* jsonName(int kind);  // its keyword; "unknown" for any other
};
