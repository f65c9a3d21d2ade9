/*
 * Keeps the quiet flag and the current set's path in file-level variables that the other functions
 * read for the rest of the process: warn prints only while not quiet, and namingSet puts the set's
 * path into a message while one is set.
 */
#include "base/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool quietMode = false;
std::string currentSet;
const std::string kProgram = "plenvar: ";
}  // namespace

void setQuiet(bool quiet) { quietMode = quiet; }

bool isQuiet() { return quietMode; }

void warn(const std::string& message) {
  if (!quietMode) std::fprintf(stderr, "%s\n", message.c_str());
}

void setCurrentSet(const std::string& path) { currentSet = path; }

std::string namingSet(const std::string& message) {
  if (currentSet.empty()) return message;
  // The prefix must match with its space: "plenvar:no space" does not match, so the set goes in
  // front, giving "a.in: plenvar:no space".
  std::size_t at = message.compare(0, kProgram.size(), kProgram) == 0 ? kProgram.size() : 0;
  return message.substr(0, at) + currentSet + ": " + message.substr(at);
}

int finishStandardOutput() {
  errno = 0;
  bool flushFailed = std::fflush(stdout) != 0;
  // When the flush succeeds but ferror shows an earlier write was lost, errno from that write is
  // no longer known, so EIO is reported instead.
  int error = flushFailed ? errno : EIO;
  if (!flushFailed && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "plenvar: cannot write standard output: %s\n", std::strerror(error));
  return 1;
}
