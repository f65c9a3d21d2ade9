// Warnings and notes on standard error, the ones that -q silences. Errors are
// not sent through here: they are always shown.
#pragma once

#include <string>

// Silences warn() for the rest of the process (the -q option).
void setQuiet(bool quiet);
bool isQuiet();

// Prints message and a newline on standard error unless quiet.
void warn(const std::string& message);
