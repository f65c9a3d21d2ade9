// Reads the records of a task-set file (name.in): six fields separated by any
// white space, a keyword, two decimal numbers and the red, green and blue
// components of a colour; '#' starts a comment that runs to the end of its
// line. Every field is checked as it is read, and the numbers of a task record
// against what the simulation can take, so a record is handed out only when
// it can be used; anything else is refused with a message of the form
// "FILE:LINE:COLUMN: error: ...", which editors jump to. Records that can be
// used but probably do not do what was meant are shown with the same form as
// warnings. The whole file is read at once, up to a size limit, so that a
// device or a pipe that never ends cannot use up the memory.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class TaskSetFile {
 public:
  // Where something is written in the file: both counted from 1; the column
  // counts bytes, so a tab is one column.
  struct Position {
    int line = 0;
    int column = 0;
  };

  // One record as written in the file.
  struct Record {
    std::string keyword;  // at most kMaxKeyword characters
    int kind = -1;        // the task kind the keyword creates (TaskKind), -1 for none
    float first = 0;      // period or arrival time, a finite number
    float second = 0;     // computation time, capacity or execution demand, finite
    int red = 0;          // colour components, taken as written
    int green = 0;
    int blue = 0;
    std::string firstText;   // the two numbers as written
    std::string secondText;
    Position keywordAt;      // where the keyword starts
    Position firstAt;        // where the first number starts
    Position redAt;          // where each colour component starts
    Position greenAt;
    Position blueAt;
    // Attributes, name=value words after the six fields: deadline= and offset= on a periodic task,
    // resource= on a section.
    int deadline = 0;          // deadline=D: the relative deadline, whole time units; 0 when not given
    int offset = -1;           // offset=O: the first release, whole time units; -1 when not given
    std::string resource;      // resource=NAME: the resource a section locks; empty when not given
    Position resourceAt;       // where resource= starts
    std::string attributes;    // the attributes given, as the echo shows them: " deadline=4 offset=2"
  };

  static constexpr std::size_t kMaxKeyword = 79;
  static constexpr std::size_t kMaxResourceName = 40;
  // The largest file read: far beyond any real task set (a million requests
  // take about 30 MiB), and it stops a device or an endless pipe.
  static constexpr std::size_t kSizeLimit = std::size_t(256) << 20;

  // A token as messages show it: at most 40 bytes and then "...", control
  // and non-ASCII bytes written as \xNN, so that any token gives a short
  // line that a terminal shows as it is. quoted puts it between single quotes.
  static std::string shown(const std::string& token);
  static std::string quoted(const std::string& token);

  // "<path>:<line>:<column>: <severity>: <problem>", the form of every
  // message about something written in a task-set file.
  static std::string located(const std::string& path, Position at, const char* severity,
                             const std::string& problem);

  // Reads the whole file at path. Throws std::runtime_error with "Cannot open
  // <path>: <reason>" when it cannot be opened, "Cannot read <path>: <reason>" when
  // reading fails, and a message at its place for a file larger than
  // sizeLimit bytes or holding a NUL byte. A stop signal that arrives while
  // it waits throws Stopped.
  explicit TaskSetFile(const std::string& path, std::size_t sizeLimit = kSizeLimit);

  // A task set held in memory, named path in messages.
  static TaskSetFile ofText(const std::string& path, const std::string& text);

  // Fills record with the next record and returns true, or returns false at
  // the end of the file. Throws std::runtime_error for a record that cannot
  // be used: a field missing or not converting, a keyword too long, a task
  // whose period is not a whole number from 1 to INT_MAX, a periodic task
  // whose computation time is negative, a server whose capacity is not from
  // 0.1 (one tick) to INT_MAX, a request whose execution time is
  // negative, or a section whose start or length is not whole tenths (the
  // length at least one) or that names no resource. A field that does not convert and opens a line below the
  // record's last field is taken for the next record: the record is said to
  // lack fields, at the end of its last. Warns about an unknown keyword, a
  // period whose decimals are dropped, a periodic task that needs more than
  // its period and a colour component outside 0 to 255. An attribute that is
  // unknown, given twice, on a record that does not take it, or whose value
  // is not a whole number in its range is an error at its place.
  bool next(Record& record);

  // The message of an error, or shows a warning, at a place in this file.
  std::string error(Position at, const std::string& problem) const;
  void warnAt(Position at, const std::string& problem) const;

 private:
  TaskSetFile() = default;

  // A field as written and where it starts.
  struct Token {
    std::string text;
    Position at;
  };

  void readFile(std::size_t sizeLimit);
  void refuseNulBytes() const;
  Position here() const;
  void skipBlanksAndComments();
  bool nextToken(Token& token);
  Token field(const char* what);
  std::runtime_error fieldError(const Token& token, const char* what, const std::string& problem) const;
  float readNumber(const Token& token, const char* what) const;
  int readComponent(const char* what, Position& at);
  void checkTaskNumbers(const Record& record, const Token& second, const char* firstName,
                        const char* secondName) const;
  void checkRequestNumbers(const Record& record, const Token& second) const;
  void checkSectionNumbers(const Record& record, const Token& second) const;
  void warnAboutKeyword(const Record& record) const;
  void warnAboutTaskNumbers(const Record& record, const Token& second) const;
  void warnAboutColor(const Record& record) const;
  // Reads the name=value words that follow the six fields into record.
  void readAttributes(Record& record);
  void readAttribute(Record& record, const Token& token);
  void readResource(Record& record, const Token& token, const std::string& value, Position valueAt) const;
  // Whether the next token is an attribute: a word with '=' in it. Reads nothing.
  bool attributeFollows();

  std::string path;
  std::string text;           // the whole file
  std::size_t position = 0;   // offset of the next byte to read in text
  int line = 1;               // the line of the byte at position
  std::size_t lineStart = 0;  // offset of the first byte of that line
  Position afterLastToken;    // just after the last token read: where a missing field was due
  Position fieldDue;          // where the field being read was due: just after the one before it
  int recordLine = 0;         // the line of the keyword of the record being read
  int recordTokens = 0;       // the tokens of that record read so far
};
