// Reads the records of a task-set file (name.in): six fields separated by any
// white space, a keyword, two decimal numbers and the red, green and blue
// components of a colour. Every field is checked as it is read, so a record is
// handed out only when all six fields converted; anything else is refused with
// a message that names the file, the record and what was expected.
#pragma once

#include <cstddef>
#include <string>

class TaskSetFile {
 public:
  // One record as written in the file.
  struct Record {
    std::string keyword;  // at most kMaxKeyword characters
    float first = 0;      // period or arrival time, a finite number
    float second = 0;     // computation time, capacity or execution demand, finite
    int red = 0;          // colour components, taken as written
    int green = 0;
    int blue = 0;
  };

  static constexpr std::size_t kMaxKeyword = 79;

  // Reads the whole file at path. Throws std::runtime_error with "Cannot open
  // <path>" when it cannot be opened, or a message naming the read error.
  explicit TaskSetFile(const std::string& path);

  // Fills record with the next record and returns true, or returns false at
  // the end of the file. Throws std::runtime_error for a malformed record.
  bool next(Record& record);

  // Number of the record last read, counted from 1: for messages of callers.
  int recordNumber() const { return number; }

  // "<path>: record <n>: <problem>", the form of every message about a record.
  std::string where(const std::string& problem) const;

 private:
  bool nextToken(std::string& token);
  std::string field(const char* what);
  float readNumber(const char* what);
  int readComponent(const char* what);

  std::string path;
  std::string text;
  std::size_t position = 0;
  int number = 0;
};
