/*
 * Reads a task-set file whole into memory, then yields one record per call to next: a keyword, two
 * numbers and three colour components, as whitespace-separated tokens in that order. A malformed
 * token, an early end or an out-of-range task number throws runtime_error naming the path and
 * record number. An unknown keyword is still returned, with kind -1, and its numbers are not
 * range-checked.
 */
#include "TaskSetFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Format.h"
#include "Signals.h"
#include "Task.h"

namespace {

// What the two numbers of a record stand for, as the messages name them.
struct NumberNames {
  const char* first;
  const char* second;
};

NumberNames numberNames(const std::string& keyword, int kind) {
  if (kind == Task::kPeriodic) return {"period", "computation time"};
  // Every other nonnegative kind is a server.
  if (kind >= 0) return {"period", "capacity"};
  if (keyword == "aperiodic") return {"arrival time", "execution time"};
  return {"first number", "second number"};
}

}  // namespace

int TaskSetFile::kindOf(const std::string& keyword) {
  if (keyword == "periodic") return Task::kPeriodic;
  if (keyword == "simple_sporadic_server") return Task::kSimpleSporadic;
  if (keyword == "deferrable_server") return Task::kDeferrable;
  if (keyword == "pooling_server") return Task::kPolling;
  return -1;
}

TaskSetFile::TaskSetFile(const std::string& path) : path(path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  // An open interrupted by a signal ends as Stopped if a stop signal arrived; otherwise it is
  // reported as a failure to open.
  if (!file && errno == EINTR) throwIfStopped();
  if (!file) throw std::runtime_error(format("Cannot open %s", path.c_str()));
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  // errno is taken before fclose can change it.
  int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError) throw std::runtime_error(format("Cannot read %s: %s", path.c_str(), std::strerror(readError)));
}

std::string TaskSetFile::where(const std::string& problem) const {
  return format("%s: record %d: %s", path.c_str(), number, problem.c_str());
}

bool TaskSetFile::nextToken(std::string& token) {
  // isspace gets the char as unsigned char, since a negative value other than EOF is undefined for
  // it.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (position < text.size() && isSpace(text[position])) ++position;
  if (position == text.size()) return false;
  std::size_t begin = position;
  while (position < text.size() && !isSpace(text[position])) ++position;
  token.assign(text, begin, position - begin);
  return true;
}

std::string TaskSetFile::field(const char* what) {
  std::string token;
  if (!nextToken(token)) throw std::runtime_error(where(format("expected the %s, got the end of the file", what)));
  return token;
}

float TaskSetFile::readNumber(const char* what) {
  std::string token = field(what);
  char* end = nullptr;
  float value = std::strtof(token.c_str(), &end);
  // The whole token must parse: "1.5x" and an empty token are rejected.
  if (end == token.c_str() || *end != '\0')
    throw std::runtime_error(where(format("expected a number for the %s, got '%s'", what, token.c_str())));
  // strtof accepts "inf" and "nan", so those are rejected here.
  if (!std::isfinite(value))
    throw std::runtime_error(where(format("expected a finite number for the %s, got '%s'", what, token.c_str())));
  return value;
}

int TaskSetFile::readComponent(const char* what) {
  std::string token = field(what);
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0')
    throw std::runtime_error(where(format("expected a whole number for the %s, got '%s'", what, token.c_str())));
  // long may be wider than int, so both strtol's overflow and the int range are checked.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    throw std::runtime_error(
        where(format("expected a whole number that fits an int for the %s, got '%s'", what, token.c_str())));
  return static_cast<int>(value);
}

// The period must truncate to a whole number from 1 to INT_MAX, and a
// negative computation time or capacity would keep the response-time test
// from ever ending.
void TaskSetFile::checkTaskNumbers(const Record& record, const char* firstName, const char* secondName) const {
  if (record.first < 1.0f)
    throw std::runtime_error(where(format("expected a %s of at least 1, got %g", firstName, record.first)));
  // 2147483648 is 2^31, which a float holds exactly; every float below it truncates to at most
  // INT_MAX.
  if (record.first >= 2147483648.0f)
    throw std::runtime_error(where(format("expected a %s of at most %d, got %g", firstName, INT_MAX, record.first)));
  if (record.second < 0.0f)
    throw std::runtime_error(where(format("expected a %s of 0 or more, got %g", secondName, record.second)));
}

bool TaskSetFile::next(Record& record) {
  std::string keyword;
  if (!nextToken(keyword)) return false;
  // Counted before any field is read, so every message, even for the keyword, names this record.
  ++number;
  if (keyword.size() > kMaxKeyword)
    throw std::runtime_error(
        where(format("expected a keyword of at most %zu characters, got one of %zu", kMaxKeyword, keyword.size())));
  record.keyword = keyword;
  record.kind = kindOf(keyword);
  NumberNames names = numberNames(keyword, record.kind);
  record.first = readNumber(names.first);
  record.second = readNumber(names.second);
  record.red = readComponent("red component");
  record.green = readComponent("green component");
  record.blue = readComponent("blue component");
  // Range checks come after all five fields are read, so a malformed token is reported before a
  // range error.
  if (record.kind >= 0) checkTaskNumbers(record, names.first, names.second);
  return true;
}
