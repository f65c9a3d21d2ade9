// Warnings and notes on standard error, the ones that -q silences. Errors are
// not sent through here: they are always shown. Also names the task set a
// message is about when one run has several, so that a reader can tell
// which set a line without a file position of its own belongs to.
#pragma once

#include <string>

// Silences warn() for the rest of the process (the -q option).
void setQuiet(bool quiet);
bool isQuiet();

// Prints message and a newline on standard error unless quiet.
void warn(const std::string& message);

// The task set being run, as its path is given, when a run has more than one;
// empty (the default) while a single set runs.
void setCurrentSet(const std::string& path);

// message with "SET: " put after its leading "plenvar: " (or in front when it
// has none) while a set is current; message unchanged otherwise.
std::string namingSet(const std::string& message);

// Flushes standard output and returns 1, after a message on standard error,
// when anything written to it was lost (a full disk, a closed pipe); 0 else.
int finishStandardOutput();
