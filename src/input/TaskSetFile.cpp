/*
 * Reads a task-set file whole, within a byte limit, and refuses any text with a NUL byte. It then
 * cuts the text into blank-separated tokens, with '#' starting a comment, and tracks line and
 * column as it goes. Each call to next reads one record: a keyword, two numbers and three colour
 * components, then any name=value attributes. A hard fault throws std::runtime_error located as
 * path:line:column, and a soft one only warns. The cursor (position, line, lineStart) and the
 * per-record bookkeeping (recordTokens, recordLine, fieldDue, afterLastToken) are shared across
 * the reading methods. Errors therefore point at the field that was expected, and a short record
 * is told apart from a bad number.
 */
#include "input/TaskSetFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/Signals.h"
#include "model/TaskKind.h"

namespace {

// Every keyword the reader knows, in the order a suggestion prefers them.
const char* const kKeywords[] = {"periodic", "simple_sporadic_server", "deferrable_server", "pooling_server",
                                 "aperiodic", "section"};

// What the two numbers of a record stand for, as the messages name them.
struct NumberNames {
  const char* first;
  const char* second;
};

// Only a negative kind falls through to the keyword text, so unknown keywords get neutral names
// for their numbers.
NumberNames numberNames(const std::string& keyword, int kind) {
  if (kind == TaskKind::kPeriodic) return {"period", "computation time"};
  if (kind >= 0) return {"period", "capacity"};
  if (keyword == "aperiodic") return {"arrival time", "execution time"};
  if (keyword == "section") return {"section start", "section length"};
  return {"first number", "second number"};
}

// The cast matters because std::isspace is undefined for negative char values other than EOF.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number of single-byte insertions, deletions and replacements that turn
// one text into the other (Levenshtein's distance).
std::size_t editDistance(const std::string& from, const std::string& to) {
  // previous holds the row for the first i - 1 bytes of from, and current is built from it.
  // Example: "periodc" is 1 from "periodic".
  std::vector<std::size_t> previous(to.size() + 1), current(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      std::size_t replace = previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
    }
    // After the swap, previous holds the newest row. That is why the result is read from previous,
    // including when from is empty and the loop never runs.
    std::swap(previous, current);
  }
  return previous[to.size()];
}

// The known keyword an unknown one was most likely meant to be, or null when
// none is close: letter case is not counted, and a few typing slips are.
const char* closestKeyword(const std::string& keyword) {
  std::string lower = lowerCase(keyword);
  const char* closest = nullptr;
  std::size_t closestDistance = SIZE_MAX;
  for (const char* known : kKeywords) {
    std::size_t distance = editDistance(lower, known);
    // The allowed distance is at least 2, or a quarter of the keyword's length: 8-byte "periodic"
    // allows 2 and 22-byte "simple_sporadic_server" allows 5. The strict < lets the earlier
    // keyword in kKeywords win a tie.
    std::size_t allowed = std::max<std::size_t>(2, std::strlen(known) / 4);
    if (distance <= allowed && distance < closestDistance) {
      closest = known;
      closestDistance = distance;
    }
  }
  return closest;
}

std::string sizeText(std::size_t bytes) {
  const std::size_t kMiB = std::size_t(1) << 20;
  // 1048576 bytes reads "1 MiB", and 1000 bytes reads "1000 bytes".
  if (bytes % kMiB == 0) return format("%zu MiB", bytes / kMiB);
  return format("%zu bytes", bytes);
}

// Closes a file descriptor when it goes out of scope.
class OpenFile {
 public:
  // Copying is deleted so that exactly one object closes each descriptor.
  explicit OpenFile(int descriptor) : descriptor(descriptor) {}
  ~OpenFile() { ::close(descriptor); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int descriptor;
};

// Opens path for reading. Opening a FIFO waits for a writer; a stop signal
// ends the wait (the handlers do not restart calls), any other interruption
// is retried.
int openForReading(const std::string& path) {
  for (;;) {
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) return descriptor;
    int error = errno;
    if (error != EINTR) {
      throw std::runtime_error(format("Cannot open %s: %s", printable(path).c_str(), std::strerror(error)));
    }
    throwIfStopped();
  }
}

}  // namespace

// At most 40 bytes are shown, with "..." marking a token that was cut.
std::string TaskSetFile::shown(const std::string& token) {
  const std::size_t kShownBytes = 40;
  std::string text = printable(token.substr(0, kShownBytes), true);
  if (token.size() > kShownBytes) text += "...";
  return text;
}

std::string TaskSetFile::quoted(const std::string& token) { return "'" + shown(token) + "'"; }

// The compiler-style form "path:line:column: severity: problem" lets editors jump to the spot.
std::string TaskSetFile::located(const std::string& path, Position at, const char* severity,
                                 const std::string& problem) {
  return format("%s:%d:%d: %s: %s", printable(path).c_str(), at.line, at.column, severity, problem.c_str());
}

TaskSetFile::TaskSetFile(const std::string& path, std::size_t sizeLimit) : path(path) {
  readFile(sizeLimit);
  refuseNulBytes();
}

TaskSetFile TaskSetFile::ofText(const std::string& path, const std::string& text) {
  TaskSetFile file;
  file.path = path;
  file.text = text;
  // Text given directly goes through the same NUL check as a file that is read.
  file.refuseNulBytes();
  return file;
}

std::string TaskSetFile::error(Position at, const std::string& problem) const {
  return located(path, at, "error", problem);
}

void TaskSetFile::warnAt(Position at, const std::string& problem) const { warn(located(path, at, "warning", problem)); }

// The file is read in 64 KiB chunks. A stop signal is checked before each read, and an interrupted
// read is simply tried again.
void TaskSetFile::readFile(std::size_t sizeLimit) {
  OpenFile file(openForReading(path));
  char chunk[65536];
  for (;;) {
    throwIfStopped();
    ssize_t got = ::read(file.descriptor, chunk, sizeof chunk);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      throw std::runtime_error(format("Cannot read %s: %s", printable(path).c_str(), std::strerror(error)));
    }
    // This compares against the room left rather than text.size() + got, which stays valid because
    // text never grows past sizeLimit. With a 1 MiB limit and 1048000 bytes held, a 600-byte chunk
    // exceeds the 576 left and is refused.
    if (static_cast<std::size_t>(got) > sizeLimit - text.size()) {
      throw std::runtime_error(format("%s: error: the task set is larger than %s; expected a file of at most %zu "
                                      "bytes (is it a device or a pipe that never ends?)",
                                      printable(path).c_str(), sizeText(sizeLimit).c_str(), sizeLimit));
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// A NUL byte would end a field early in the conversions, and no text file holds one.
void TaskSetFile::refuseNulBytes() const {
  std::size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  std::size_t start = text.rfind('\n', nul);
  start = start == std::string::npos ? 0 : start + 1;
  Position at;
  at.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n'));
  at.column = static_cast<int>(nul - start) + 1;
  throw std::runtime_error(error(at, "a NUL byte, expected text"));
}

TaskSetFile::Position TaskSetFile::here() const {
  Position at;
  at.line = line;
  // Columns count bytes, from 1.
  at.column = static_cast<int>(position - lineStart) + 1;
  return at;
}

void TaskSetFile::skipBlanksAndComments() {
  while (position < text.size()) {
    char c = text[position];
    if (c == '#') {
      std::size_t end = text.find('\n', position);
      // A comment stops before its newline, so the blank branch below counts the line.
      position = end == std::string::npos ? text.size() : end;
      continue;
    }
    if (!isBlank(c)) return;
    ++position;
    if (c == '\n') {
      ++line;
      lineStart = position;
    }
  }
}

bool TaskSetFile::nextToken(Token& token) {
  skipBlanksAndComments();
  if (position == text.size()) return false;
  token.at = here();
  std::size_t begin = position;
  while (position < text.size() && !isBlank(text[position]) && text[position] != '#') ++position;
  token.text.assign(text, begin, position - begin);
  // afterLastToken is just past the token, where a message about a missing next field points.
  afterLastToken = here();
  ++recordTokens;
  return true;
}

TaskSetFile::Token TaskSetFile::field(const char* what) {
  // A missing field is reported just past the field before it, not at the next token.
  fieldDue = afterLastToken;
  Token token;
  if (!nextToken(token))
    throw std::runtime_error(error(afterLastToken, format("expected the %s, got the end of the file", what)));
  return token;
}

// A record's fields stand on one line by convention, so a word that does not
// convert at the start of a later line is most likely the next record's
// keyword, and this record the one that lacks a field.
std::runtime_error TaskSetFile::fieldError(const Token& token, const char* what, const std::string& problem) const {
  // A bad word on the record's own line is reported at the word. Example: in "periodic 10 2", a
  // red component found as "periodic" on the next line gives recordTokens 4 and so "has 3 fields".
  if (token.at.line == fieldDue.line) return std::runtime_error(error(token.at, problem));
  int fields = recordTokens - 1;
  return std::runtime_error(
      error(fieldDue, format("the record that begins on line %d has %d field%s, expected 6: a keyword, two numbers "
                             "and the red, green and blue components (%s on line %d is no %s)",
                             recordLine, fields, fields == 1 ? "" : "s", quoted(token.text).c_str(), token.at.line,
                             what)));
}

float TaskSetFile::readNumber(const Token& token, const char* what) const {
  char* end = nullptr;
  float value = std::strtof(token.text.c_str(), &end);
  // The whole token must convert, so "10x" is refused rather than read as 10.
  if (end == token.text.c_str() || *end != '\0')
    throw fieldError(token, what, format("expected a number for the %s, got %s", what, quoted(token.text).c_str()));
  // strtof accepts "inf" and "nan" and gives infinity on overflow. These did convert, so they are
  // reported at the token itself.
  if (!std::isfinite(value))
    throw std::runtime_error(
        error(token.at, format("expected a finite number for the %s, got %s", what, quoted(token.text).c_str())));
  return value;
}

int TaskSetFile::readComponent(const char* what, Position& at) {
  Token token = field(what);
  at = token.at;
  char* end = nullptr;
  // errno is cleared first because strtol only sets it on a range error.
  errno = 0;
  long value = std::strtol(token.text.c_str(), &end, 10);
  if (end == token.text.c_str() || *end != '\0')
    throw fieldError(token, what,
                     format("expected a whole number for the %s, got %s", what, quoted(token.text).c_str()));
  // long can be wider than int, so the int range is checked apart from ERANGE.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    throw std::runtime_error(error(token.at, format("expected a whole number that fits an int for the %s, got %s",
                                                    what, quoted(token.text).c_str())));
  return static_cast<int>(value);
}

// The period must truncate to a whole number from 1 to INT_MAX, and a
// negative computation time would keep the response-time test from ever
// ending. A server's budget keeps its capacity less one tick, and its plot
// is drawn as a share of that, so the capacity must be a tick at least; it is
// bounded like the period, far beyond any horizon. Numbers are shown as
// written: single precision may have rounded them (2147483647 is read as
// 2147483648).
void TaskSetFile::checkTaskNumbers(const Record& record, const Token& second, const char* firstName,
                                   const char* secondName) const {
  const std::string firstText = shown(record.firstText);
  // Values from 0 up to just under 1 are refused too, since they would truncate to a period of 0.
  // Non-finite numbers never arrive here.
  if (record.first < 1.0f) {
    throw std::runtime_error(
        error(record.firstAt, format("expected a %s of at least 1, got %s", firstName, firstText.c_str())));
  }
  if (record.first >= 2147483648.0f) {
    throw std::runtime_error(error(record.firstAt, format("expected a %s of at most %d, got %s, read as %.0f in "
                                                          "single precision",
                                                          firstName, INT_MAX, firstText.c_str(),
                                                          static_cast<double>(record.first))));
  }
  // Non-periodic kinds that get here are the servers, whose second number is a capacity.
  if (record.kind != TaskKind::kPeriodic) {
    if (record.second < 0.1f) {
      throw std::runtime_error(error(second.at, format("expected a %s of at least 0.1 (one tick), got %s", secondName,
                                                       shown(second.text).c_str())));
    }
    if (record.second >= 2147483648.0f) {
      throw std::runtime_error(error(second.at, format("expected a %s of at most %d, got %s, read as %.0f in single "
                                                       "precision",
                                                       secondName, INT_MAX, shown(second.text).c_str(),
                                                       static_cast<double>(record.second))));
    }
  } else if (record.second < 0.0f) {
    throw std::runtime_error(
        error(second.at, format("expected a %s of 0 or more, got %s", secondName, shown(second.text).c_str())));
  }
}

// A request that needs less than nothing would be finished before it is served.
void TaskSetFile::checkRequestNumbers(const Record& record, const Token& second) const {
  // Only aperiodic requests are checked, and an execution time of 0 is accepted.
  if (record.keyword != "aperiodic" || record.second >= 0.0f) return;
  throw std::runtime_error(
      error(second.at, format("expected an execution time of 0 or more, got %s", shown(second.text).c_str())));
}

void TaskSetFile::warnAboutKeyword(const Record& record) const {
  // Task kinds and the two request keywords are known. Any other keyword is only warned about, and
  // next still returns the record.
  if (record.kind >= 0 || record.keyword == "aperiodic" || record.keyword == "section") return;
  std::string problem = format("unknown keyword %s ignored; ", quoted(record.keyword).c_str());
  if (const char* closest = closestKeyword(record.keyword)) {
    problem += format("did you mean '%s'?", closest);
  } else {
    problem += "expected periodic, simple_sporadic_server, deferrable_server, pooling_server, aperiodic or "
               "section";
  }
  warnAt(record.keywordAt, problem);
}

// Numbers that are taken, but not as the writer probably meant them.
void TaskSetFile::warnAboutTaskNumbers(const Record& record, const Token& second) const {
  if (record.kind < 0) return;
  int period = static_cast<int>(record.first);
  // Example: 10.5 reads as 10 and warns. The computation check below compares with that truncated
  // 10, so C 10.2 warns as well.
  if (record.first != static_cast<float>(period)) {
    warnAt(record.firstAt, format("the period %s is read as %d; periods are whole time units",
                                  shown(record.firstText).c_str(), period));
  }
  if (record.kind == TaskKind::kPeriodic && record.second > static_cast<float>(period)) {
    warnAt(second.at, format("the computation time %s exceeds the period %d; no job of the task can finish in time",
                             shown(second.text).c_str(), period));
  }
}

// The 16-bit chart keeps a component's bits beyond 255 too, in another
// component's place.
void TaskSetFile::warnAboutColor(const Record& record) const {
  // A table lets one loop serve all three components. Values outside 0..255 are warned about,
  // never refused.
  const struct {
    const char* name;
    int value;
    Position at;
  } components[] = {{"red", record.red, record.redAt},
                    {"green", record.green, record.greenAt},
                    {"blue", record.blue, record.blueAt}};
  for (const auto& component : components) {
    if (component.value >= 0 && component.value <= 255) continue;
    warnAt(component.at, format("expected a %s component from 0 to 255, got %d; the colour drawn is not the one "
                                "written",
                                component.name, component.value));
  }
}

bool TaskSetFile::attributeFollows() {
  skipBlanksAndComments();
  std::size_t end = position;
  while (end < text.size() && !isBlank(text[end]) && text[end] != '#') ++end;
  // The next word is peeked at without being consumed. An '=' inside it marks an attribute; an '='
  // only further on, or none (npos), does not.
  return text.find('=', position) < end;
}

void TaskSetFile::readAttributes(Record& record) {
  // A deadline of 0 and an offset of -1 mean "not given", which readAttribute relies on to refuse
  // repeats.
  record.deadline = 0;
  record.offset = -1;
  record.resource.clear();
  record.attributes.clear();
  Token token;
  while (attributeFollows() && nextToken(token)) readAttribute(record, token);
}

// Deadlines and offsets are whole time units, as periods are: releases and
// deadlines then fall on the ticks that begin a unit.
void TaskSetFile::readAttribute(Record& record, const Token& token) {
  // attributeFollows has already seen an '=' in this word, so equals is never npos. A word such as
  // "=5" gives an empty name, which is refused as unknown.
  std::size_t equals = token.text.find('=');
  std::string name = token.text.substr(0, equals);
  std::string value = token.text.substr(equals + 1);
  // valueAt points at the first byte after '='.
  Position valueAt{token.at.line, token.at.column + static_cast<int>(equals) + 1};
  bool section = record.keyword == "section";
  if (name == "resource") {
    readResource(record, token, value, valueAt);
    return;
  }
  if (name != "deadline" && name != "offset") {
    throw std::runtime_error(error(token.at, format("unknown attribute %s; expected %s", quoted(name).c_str(),
                                                    section ? "resource=NAME" : "deadline=D or offset=O")));
  }
  if (record.kind != TaskKind::kPeriodic) {
    throw std::runtime_error(error(token.at, format("%s= applies to a periodic task only, not to %s", name.c_str(),
                                                    quoted(record.keyword).c_str())));
  }
  if ((name == "deadline" && record.deadline != 0) || (name == "offset" && record.offset >= 0)) {
    throw std::runtime_error(error(token.at, format("%s= is given twice; expected it once", name.c_str())));
  }
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(value.c_str(), &end, 10);
  // The empty check is needed because strtol("") leaves end on the terminating '\0', which would
  // pass as a full conversion.
  bool whole = !value.empty() && *end == '\0' && errno != ERANGE && number >= INT_MIN && number <= INT_MAX;
  // The period is truncated as in warnAboutTaskNumbers, so with a period of 10.7 the deadline may
  // be at most 10.
  int period = static_cast<int>(record.first);
  if (name == "deadline") {
    if (!whole || number < 1 || number > period) {
      throw std::runtime_error(error(valueAt, format("expected a deadline of whole time units from 1 to the period %d, "
                                                     "got %s",
                                                     period, quoted(value).c_str())));
    }
    record.deadline = static_cast<int>(number);
  } else {
    if (!whole || number < 0) {
      throw std::runtime_error(error(valueAt, format("expected an offset of whole time units, 0 or more, got %s",
                                                     quoted(value).c_str())));
    }
    record.offset = static_cast<int>(number);
  }
  // The stored text is normalised: "deadline=05" is kept as " deadline=5".
  record.attributes += " " + name + "=" + std::to_string(number);
}

// A resource's name is a word of letters, digits and '_' that begins with a
// letter, so that the reports can show it in any text without quoting.
void TaskSetFile::readResource(Record& record, const Token& token, const std::string& value,
                               Position valueAt) const {
  if (record.keyword != "section") {
    throw std::runtime_error(error(token.at, format("resource= applies to a section only, not to %s",
                                                    quoted(record.keyword).c_str())));
  }
  if (!record.resource.empty()) {
    throw std::runtime_error(error(token.at, "resource= is given twice; expected it once"));
  }
  // The name may be at most kMaxResourceName bytes and must start with a letter.
  bool word = !value.empty() && value.size() <= kMaxResourceName &&
              std::isalpha(static_cast<unsigned char>(value[0])) &&
              std::all_of(value.begin(), value.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  if (!word) {
    throw std::runtime_error(error(valueAt, format("expected a resource name of at most %zu letters, digits and '_', "
                                                   "beginning with a letter, got %s",
                                                   kMaxResourceName, quoted(value).c_str())));
  }
  record.resource = value;
  record.resourceAt = token.at;
  record.attributes += " resource=" + value;
}

// A section's start and length are whole ticks of execution, so that the
// lock falls on the same tick whatever the clock; a section of no length
// would lock nothing.
void TaskSetFile::checkSectionNumbers(const Record& record, const Token& second) const {
  if (record.keyword != "section") return;
  // The 1e-3 tolerance absorbs float error, since 0.3f * 10 is not exactly 3. A value of 0.25 is
  // half a tenth off and is refused.
  auto wholeTenths = [](float value) {
    double tenths = static_cast<double>(value) * 10.0;
    return std::fabs(tenths - std::nearbyint(tenths)) < 1e-3;
  };
  // The 2^31 / 10 bound keeps the count of tenths below 2^31.
  if (record.first < 0.0f || !wholeTenths(record.first) || record.first >= 2147483648.0f / 10) {
    throw std::runtime_error(error(record.firstAt, format("expected a section start of whole tenths, 0 or more, got %s",
                                                          shown(record.firstText).c_str())));
  }
  if (record.second < 0.1f || !wholeTenths(record.second) || record.second >= 2147483648.0f / 10) {
    throw std::runtime_error(error(second.at, format("expected a section length of whole tenths, at least 0.1 (one "
                                                     "tick), got %s",
                                                     shown(second.text).c_str())));
  }
  // This depends on readAttributes running first in next, which fills record.resource.
  if (record.resource.empty()) {
    throw std::runtime_error(error(record.keywordAt, "a section without resource=NAME; expected the resource it "
                                                     "locks after its colour"));
  }
}

bool TaskSetFile::next(Record& record) {
  // recordTokens is reset so that fieldError counts only this record's tokens.
  recordTokens = 0;
  Token keyword;
  if (!nextToken(keyword)) return false;
  recordLine = keyword.at.line;
  // Overlong keywords are refused before they are stored or compared by edit distance.
  if (keyword.text.size() > kMaxKeyword)
    throw std::runtime_error(error(keyword.at, format("expected a keyword of at most %zu characters, got one of %zu",
                                                      kMaxKeyword, keyword.text.size())));
  record.keyword = keyword.text;
  record.keywordAt = keyword.at;
  record.kind = TaskKind::ofKeyword(keyword.text);
  NumberNames names = numberNames(keyword.text, record.kind);
  Token first = field(names.first);
  record.first = readNumber(first, names.first);
  record.firstText = first.text;
  record.firstAt = first.at;
  Token second = field(names.second);
  record.second = readNumber(second, names.second);
  record.secondText = second.text;
  record.red = readComponent("red component", record.redAt);
  record.green = readComponent("green component", record.greenAt);
  record.blue = readComponent("blue component", record.blueAt);
  // The numbers are checked before the attributes are read, so the deadline bound uses a period
  // already known to be at least 1. Warnings come last, so a record that throws prints none.
  if (record.kind >= 0) checkTaskNumbers(record, second, names.first, names.second);
  readAttributes(record);
  checkRequestNumbers(record, second);
  checkSectionNumbers(record, second);
  warnAboutKeyword(record);
  warnAboutTaskNumbers(record, second);
  warnAboutColor(record);
  return true;
}
