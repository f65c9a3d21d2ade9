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

TaskSetFile::TaskSetFile(const std::string& path) : path(path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) throw std::runtime_error(format("Cannot open %s", path.c_str()));
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError) throw std::runtime_error(format("Cannot read %s: %s", path.c_str(), std::strerror(readError)));
}

std::string TaskSetFile::where(const std::string& problem) const {
  return format("%s: record %d: %s", path.c_str(), number, problem.c_str());
}

bool TaskSetFile::nextToken(std::string& token) {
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
  if (end == token.c_str() || *end != '\0')
    throw std::runtime_error(where(format("expected a number for the %s, got '%s'", what, token.c_str())));
  if (!std::isfinite(value))
    throw std::runtime_error(where(format("the %s '%s' is not a finite number", what, token.c_str())));
  return value;
}

int TaskSetFile::readComponent(const char* what) {
  std::string token = field(what);
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0')
    throw std::runtime_error(where(format("expected a whole number for the %s, got '%s'", what, token.c_str())));
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    throw std::runtime_error(where(format("the %s '%s' does not fit an int", what, token.c_str())));
  return static_cast<int>(value);
}

bool TaskSetFile::next(Record& record) {
  std::string keyword;
  if (!nextToken(keyword)) return false;
  ++number;
  if (keyword.size() > kMaxKeyword)
    throw std::runtime_error(where(format("the keyword is %zu characters long, expected at most %zu", keyword.size(), kMaxKeyword)));
  record.keyword = keyword;
  record.first = readNumber("first number");
  record.second = readNumber("second number");
  record.red = readComponent("red component");
  record.green = readComponent("green component");
  record.blue = readComponent("blue component");
  return true;
}
