#include "base/Diagnostics.h"

#include <cstdio>

namespace {
bool quietMode = false;
}  // namespace

void setQuiet(bool quiet) { quietMode = quiet; }

bool isQuiet() { return quietMode; }

void warn(const std::string& message) {
  if (!quietMode) std::fprintf(stderr, "%s\n", message.c_str());
}
