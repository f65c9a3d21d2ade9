// Reads the records of a task-set file (name.in): six fields separated by any
// white space, a keyword, two decimal numbers and the red, green and blue
// components of a colour. Every field is checked as it is read, and the
// numbers of a task record against what the simulation can take, so a record
// is handed out only when it can be used; anything else is refused with a
// message that names the file, the record and what was expected.
#pragma once

#include <cstddef>
#include <string>

class TaskSetFile {
 public:
  // One record as written in the file.
  struct Record {
    std::string keyword;  // at most kMaxKeyword characters
    int kind = -1;        // the task kind the keyword creates, -1 for none
    float first = 0;      // period or arrival time, a finite number
    float second = 0;     // computation time, capacity or execution demand, finite
    std::string firstText;   // the two numbers as written, for the exact clock
    std::string secondText;
    int red = 0;          // colour components, taken as written
    int green = 0;
    int blue = 0;
  };

  static constexpr std::size_t kMaxKeyword = 79;

  // The task kind that a keyword creates, or -1 for a keyword that creates
  // no task. Keywords are compared exactly, letter case included.
  static int kindOf(const std::string& keyword);

  // Reads the whole file at path. Throws std::runtime_error with "Cannot open
  // <path>" when it cannot be opened, or a message naming the read error.
  explicit TaskSetFile(const std::string& path);

  // Fills record with the next record and returns true, or returns false at
  // the end of the file. Throws std::runtime_error for a record that cannot
  // be used: a field missing or not converting, a keyword too long, or a task
  // whose period is not a whole number from 1 to INT_MAX or whose computation
  // time or capacity is negative.
  bool next(Record& record);

  // "<path>: record <n>: <problem>", the form of every message about a record.
  std::string where(const std::string& problem) const;

 private:
  bool nextToken(std::string& token);
  std::string field(const char* what);
  float readNumber(const char* what, std::string& token);
  int readComponent(const char* what);
  void checkTaskNumbers(const Record& record, const char* firstName, const char* secondName) const;

  std::string path;
  std::string text;
  std::size_t position = 0;
  int number = 0;
};
