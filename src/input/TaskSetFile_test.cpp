// The record reader on its own and the diagnostics of a whole task set: what
// a record yields, and every error and warning with the line and column it
// points at, across CRLF line ends, tabs, records split over lines and
// comments.
#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "base/Diagnostics.h"
#include "base/Signals.h"
#include "input/TaskSetFile.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::string_literals;

// Writes text to set.in in the working directory, so each caller first makes a ScratchDirectory.
// It then collects every record the reader hands out until next returns false. One Record is
// reused for all calls and copied into the vector. A test that finds a later record without
// attributes therefore also shows that next clears what the record before it left.
std::vector<TaskSetFile::Record> readAll(const std::string& text) {
  writeFile("set.in", text);
  TaskSetFile file("set.in");
  std::vector<TaskSetFile::Record> records;
  TaskSetFile::Record record;
  while (file.next(record)) records.push_back(record);
  return records;
}

// Everything plenvar says on standard error while it reads, orders and
// judges the task set: the warnings, then the error that refused it, if any.
std::string diagnostics(const std::string& text) {
  // Standard error is captured before loading so that the warnings printed along the way are kept.
  // The refusal, if any, is appended after them with its own newline, so the result matches a
  // case's expected text line for line. Only std::runtime_error is turned into text here.
  testing::internal::CaptureStderr();
  std::string refusal;
  try {
    loadTaskSet("set", text);
  } catch (const std::runtime_error& error) {
    refusal = std::string(error.what()) + "\n";
  }
  return testing::internal::GetCapturedStderr() + refusal;
}

TEST(TaskSetFile, RecordsKeepTheirNumbersAsWritten) {
  ScratchDirectory scratch;
  auto records = readAll("periodic 7.9 2.5 255 0 0\tPooling_server 8 1 1 2 3\naperiodic\n-2\n0.05 300 -1 0");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].keyword, "periodic");
  EXPECT_EQ(records[0].kind, Task::kPeriodic);
  EXPECT_EQ(records[0].first, 7.9f);  // truncated only when the task is made
  EXPECT_EQ(records[0].firstText, "7.9");
  EXPECT_EQ(records[0].second, 2.5f);
  EXPECT_EQ(records[1].kind, -1);  // letter case counts
  EXPECT_EQ(records[1].keywordAt.line, 1);
  EXPECT_EQ(records[1].keywordAt.column, 26);
  EXPECT_EQ(records[2].keyword, "aperiodic");
  EXPECT_EQ(records[2].kind, -1);
  EXPECT_EQ(records[2].first, -2.0f);  // requests are not checked like tasks
  EXPECT_EQ(records[2].firstAt.line, 3);
  EXPECT_EQ(records[2].firstAt.column, 1);
  EXPECT_EQ(records[2].second, 0.05f);
  EXPECT_EQ(records[2].red, 300);  // colour components are taken as written
  EXPECT_EQ(records[2].green, -1);
  EXPECT_EQ(records[2].blue, 0);
}

// A comment runs from '#' to the end of its line, also right after a field;
// a '#' ends the field it touches.
// Attributes follow the six fields, on the same line or the next ones, and
// are echoed as given; a record without them has none.
TEST(TaskSetFile, AttributesFollowTheSixFields) {
  ScratchDirectory scratch;
  // Record one gives offset before deadline, and the deadline has a leading zero. Record two gives
  // its attribute on the line after its colour, followed by a comment. Record three has none;
  // since readAll reuses one Record, it checks that record two's values are cleared.
  auto records = readAll("periodic 10 2 0 0 0 offset=3 deadline=07\nperiodic 5 1 0 0 0\n  deadline=5 # equal\n"
                         "periodic 4 1 0 0 0\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].deadline, 7);
  EXPECT_EQ(records[0].offset, 3);
  // The echo keeps the order written, puts a space before each attribute and writes the value as
  // read, so deadline=07 comes back as deadline=7.
  EXPECT_EQ(records[0].attributes, " offset=3 deadline=7");
  EXPECT_EQ(records[1].deadline, 5);
  EXPECT_EQ(records[1].offset, -1);
  EXPECT_EQ(records[2].deadline, 0);
  EXPECT_EQ(records[2].attributes, "");
}

TEST(TaskSetFile, CommentsAreSkipped) {
  ScratchDirectory scratch;
  auto records = readAll("# a set\r\nperiodic 5#period\n 1 0 0 0 # periodic 9 9 9 9 9\n#\naperiodic 2 1 0 0 0#");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 5.0f);
  EXPECT_EQ(records[0].second, 1.0f);
  EXPECT_EQ(records[1].keyword, "aperiodic");
  EXPECT_EQ(records[1].keywordAt.line, 5);
}

TEST(TaskSetFile, TokensAreShownShortAndPrintable) {
  // The cases cover an escape sequence, a two-byte UTF-8 letter, DEL, and lengths at, just past
  // and far past the 40-byte cut. Each byte outside printable ASCII becomes the four characters
  // \xNN with lowercase hex digits, and "..." is added only when bytes were dropped.
  const struct {
    std::string token;
    std::string shown;
  } cases[] = {
      {"five", "'five'"},
      {"\x1b[31mred", "'\\x1b[31mred'"},
      {"caf\xc3\xa9", "'caf\\xc3\\xa9'"},
      {"\x7f", "'\\x7f'"},
      {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
      {std::string(41, 'x'), "'" + std::string(40, 'x') + "...'"},
      {std::string(5 << 20, '9'), "'" + std::string(40, '9') + "...'"},
  };
  // quoted puts single quotes around what shown gives; the expected text is streamed on a failure
  // to name the case that broke.
  for (const auto& c : cases) EXPECT_EQ(TaskSetFile::quoted(c.token), c.shown) << c.shown;
}

// One task set's text and everything loading it must print: warnings first, then the refusal. An
// empty err means the set loads with no warning and no error.
struct DiagnosticCase {
  const char* what;
  std::string text;
  std::string err;  // all of standard error
};

TEST(TaskSetFile, DiagnosticsPointAtLineAndColumn) {
  ScratchDirectory scratch;
  // The list offered when an unknown keyword is close to none of the six keywords, as for sporadic
  // below.
  const std::string anyKeyword =
      "expected periodic, simple_sporadic_server, deferrable_server, pooling_server, aperiodic or section";
  // Columns count bytes from 1, as in Position. In the first case the first record takes columns 1
  // to 18, periodic takes 20 to 27, 8 sits at 29 and x at 31. A missing field is reported just
  // after the last field read: 1:17 follows the 0 at column 16. The hyperperiod case multiplies
  // 99991 by 99989 into 9998000099 units; the chart is ten times wider, and 214748364 is INT_MAX
  // divided by ten, rounded down. Messages about the whole set, not one place, carry only the
  // path.
  const DiagnosticCase cases[] = {
      // Errors
      {"word for a number", "periodic 5 1 0 0 0 periodic 8 x 0 0 0\n",
       "set.in:1:31: error: expected a number for the computation time, got 'x'\n"},
      {"record split over lines", "periodic\n5\n1\n0\n0\n0\n\nsimple_sporadic_server 0.9 1 0 0 0\n",
       "set.in:8:24: error: expected a period of at least 1, got 0.9\n"},
      {"end of the file after the last field", "periodic 5 1 0 0 0\n\n\naperiodic 1 1 0 0\n\n\n",
       "set.in:4:18: error: expected the blue component, got the end of the file\n"},
      {"CRLF line ends", "periodic 5 1 0 0 0\r\nperiodic 8 2 0 zero 0\r\n",
       "set.in:2:16: error: expected a whole number for the green component, got 'zero'\n"},
      {"tabs count one column", "\tperiodic\t5\t1\t0\t0\t0\n\t\tperiodic\t-1\t1\t0\t0\t0\n",
       "set.in:2:12: error: expected a period of at least 1, got -1\n"},
      {"a comment before the field", "# header\nperiodic 5 1 0 0 0 # note\n  pooling_server 4 -0.5 0 0 255\n",
       "set.in:3:20: error: expected a capacity of at least 0.1 (one tick), got -0.5\n"},
      {"a field cut by a comment", "periodic 5 1 0 0#0 0\n",
       "set.in:1:17: error: expected the blue component, got the end of the file\n"},
      {"a period that rounds up to 2^31", "periodic 2147483647 1 0 0 0\n",
       "set.in:1:10: error: expected a period of at most 2147483647, got 2147483647, read as 2147483648 in single "
       "precision\n"},
      {"NUL inside a field", "periodic 5 1 0 0 0\nperiodic 7\0garbage 1 0 0 0\n"s,
       "set.in:2:11: error: a NUL byte, expected text\n"},
      {"NUL after a keyword", "periodic\0x 5 1 0 0 0\n"s,
       "set.in:1:9: error: a NUL byte, expected text\n"},
      {"a long token", "periodic " + std::string(5 << 20, '7') + "x 1 0 0 0\n",
       "set.in:1:10: error: expected a number for the period, got '" + std::string(40, '7') + "...'\n"},
      {"control and non-ASCII bytes", "periodic 5 \x1b[1m\xc3\xa9 0 0 0\n",
       "set.in:1:12: error: expected a number for the computation time, got '\\x1b[1m\\xc3\\xa9'\n"},
      {"a keyword too long", "periodic 5 1 0 0 0\n  " + std::string(80, 'k') + " 1 1 0 0 0\n",
       "set.in:2:3: error: expected a keyword of at most 79 characters, got one of 80\n"},
      {"the hyperperiod too long", "periodic 99991 1 0 0 0\n# two more\nperiodic   99989 1 0 0 0\n",
       "set.in:3:12: error: the hyperperiod of the periods reaches 9998000099 time units, a chart 99980000990 "
       "pixels wide; expected at most 214748364 time units, so that the chart's width fits an int\n"},
      {"a record lacking a field", "periodic 5 1 0 0\nperiodic 10 2 0 0 0\n",
       "set.in:1:17: error: the record that begins on line 1 has 5 fields, expected 6: a keyword, two numbers and the "
       "red, green and blue components ('periodic' on line 2 is no blue component)\n"},
      {"a record of a keyword alone, then a comment", "deferrable_server 5 1 0 0 255\naperiodic # when?\n\n"
       "aperiodic 1 1 0 0 255\n",
       "set.in:2:10: error: the record that begins on line 2 has 1 field, expected 6: a keyword, two numbers and the "
       "red, green and blue components ('aperiodic' on line 4 is no arrival time)\n"},
      {"a word within a record split over lines", "periodic 5\n1 0 x 0\n",
       "set.in:2:5: error: expected a whole number for the green component, got 'x'\n"},
      {"a capacity below one tick", "deferrable_server 5 0.05 0 0 255\n",
       "set.in:1:21: error: expected a capacity of at least 0.1 (one tick), got 0.05\n"},
      {"a capacity beyond any period", "simple_sporadic_server 5 9e17 0 0 255\n",
       "set.in:1:26: error: expected a capacity of at most 2147483647, got 9e17, read as 900000020235812864 in single "
       "precision\n"},
      {"a negative execution time", "pooling_server 5 1 0 0 255\naperiodic 1 -0.5 0 0 255\n",
       "set.in:2:13: error: expected an execution time of 0 or more, got -0.5\n"},
      {"an unknown attribute", "periodic 5 1 0 0 0 deadlin=4\n",
       "set.in:1:20: error: unknown attribute 'deadlin'; expected deadline=D or offset=O\n"},
      {"an attribute on a server", "periodic 5 1 0 0 0\ndeferrable_server 5 1 0 0 0 offset=2\n",
       "set.in:2:29: error: offset= applies to a periodic task only, not to 'deferrable_server'\n"},
      {"an attribute on a request", "pooling_server 5 1 0 0 0\naperiodic 1 1 0 0 0 deadline=2\n",
       "set.in:2:21: error: deadline= applies to a periodic task only, not to 'aperiodic'\n"},
      {"an attribute given twice", "periodic 5 1 0 0 0 deadline=4 offset=1 deadline=3\n",
       "set.in:1:40: error: deadline= is given twice; expected it once\n"},
      {"a deadline above the period", "periodic 5 1 0 0 0 deadline=6\n",
       "set.in:1:29: error: expected a deadline of whole time units from 1 to the period 5, got '6'\n"},
      {"a deadline in tenths", "periodic 5 1 0 0 0\n\tperiodic 8 1 0 0 0 deadline=2.5\n",
       "set.in:2:30: error: expected a deadline of whole time units from 1 to the period 8, got '2.5'\n"},
      {"a deadline of nothing", "periodic 5 1 0 0 0 deadline=\n",
       "set.in:1:29: error: expected a deadline of whole time units from 1 to the period 5, got ''\n"},
      {"a negative offset", "periodic 5 1 0 0 0 offset=-1\n",
       "set.in:1:27: error: expected an offset of whole time units, 0 or more, got '-1'\n"},
      {"offsets past the longest horizon", "periodic 99991 1 0 0 0 offset=214700000\n",
       "set.in: the largest offset 214700000 plus two hyperperiods of 99991 reaches 214899982 time units; expected "
       "at most 214748364 time units, so that the chart's width fits an int\n"},
      // Warnings
      {"colour components outside 0 to 255", "periodic 5 1 256 0 -1\n",
       "set.in:1:14: warning: expected a red component from 0 to 255, got 256; the colour drawn is not the one "
       "written\n"
       "set.in:1:20: warning: expected a blue component from 0 to 255, got -1; the colour drawn is not the one "
       "written\n"},
      {"colours the chart would store as its transparent colour",
       "periodic 5 1 250 2 250\ndeferrable_server 10 1 255 0 255\naperiodic 1 1 248 3 248\n"
       "periodic 20 1 247 3 248\n",
       "set.in:1:14: warning: the colour 250 2 250 is the chart's transparent colour in 16 bits and would not show; "
       "it is drawn with green 4\n"
       "set.in:2:24: warning: the colour 255 0 255 is the chart's transparent colour in 16 bits and would not show; "
       "it is drawn with green 4\n"
       "set.in:3:15: warning: the colour 248 3 248 is the chart's transparent colour in 16 bits and would not show; "
       "it is drawn with green 4\n"},
      {"an unknown keyword close to one", "polling_server 5 1 0 0 0\nperiodic 10 2 0 0 0\n",
       "set.in:1:1: warning: unknown keyword 'polling_server' ignored; did you mean 'pooling_server'?\n"},
      {"a keyword in the wrong letter case", "periodic 10 2 0 0 0\n  Periodic 5 1 0 0 0\nAPERIODIC 1 1 0 0 0\n",
       "set.in:2:3: warning: unknown keyword 'Periodic' ignored; did you mean 'periodic'?\n"
       "set.in:3:1: warning: unknown keyword 'APERIODIC' ignored; did you mean 'aperiodic'?\n"},
      {"an unknown keyword far from all", "periodic 10 2 0 0 0\nsporadic 5 1 0 0 0\n",
       "set.in:2:1: warning: unknown keyword 'sporadic' ignored; " + anyKeyword + "\n"},
      {"decimals of a period", "periodic 7.9 1 0 0 0\r\ndeferrable_server\t5.5 1 0 0 0\r\n",
       "set.in:1:10: warning: the period 7.9 is read as 7; periods are whole time units\n"
       "set.in:2:19: warning: the period 5.5 is read as 5; periods are whole time units\n"},
      {"a computation time beyond the period", "periodic 7.9 7.5 0 0 0\nperiodic 10 10 0 0 0\n",
       "set.in:1:10: warning: the period 7.9 is read as 7; periods are whole time units\n"
       "set.in:1:14: warning: the computation time 7.5 exceeds the period 7; no job of the task can finish in time\n"},
      {"a request with no task above", "# requests\naperiodic 1 1 0 0 0\npooling_server 5 1 0 0 0\n",
       "set.in:2:1: warning: a request before any task record is ignored; expected a server record above it\n"},
      {"a request after a periodic task", "pooling_server 5 1 0 0 0\nperiodic 10 2 0 0 0\n\taperiodic 1 1 0 0 0\n",
       "set.in:3:2: warning: a request after a periodic task is drawn on its row but never served; expected a "
       "server record above it\n"},
      {"requests outside the horizon, after reading",
       "pooling_server 5 1 0 0 0\naperiodic 100 1 0 0 0\naperiodic 99.9 1 0 0 0\naperiodic -0.5 1 0 0 0\n"
       "periodic 10 20 0 0 0\n",
       "set.in:5:13: warning: the computation time 20 exceeds the period 10; no job of the task can finish in time\n"
       "set.in:2:11: warning: the request at 100 arrives at or after the horizon 100; no server can serve it\n"
       "set.in:4:11: warning: the request at -0.5 arrives before 0, off the chart; its server takes it at 0\n"},
      {"the horizon is the hyperperiod", "deferrable_server 150 1 0 0 0\naperiodic 149.5 1 0 0 0\n"
       "aperiodic 150 1 0 0 0\n",
       "set.in:3:11: warning: the request at 150 arrives at or after the horizon 150; no server can serve it\n"},
      {"no task", "# nothing yet\n", "set.in: warning: the task set has no task; the chart shows only the time axis\n"},
      {"only requests", "aperiodic 1 1 0 0 0\n",
       "set.in:1:1: warning: a request before any task record is ignored; expected a server record above it\n"
       "set.in: warning: the task set has no task; the chart shows only the time axis\n"},
      {"nothing to say", "periodic 10 10 0 0 0\npooling_server 5 1.5 0 0 0\naperiodic 0 1 0 0 0\n", ""},
  };
  // Each case is loaded on its own through diagnostics, and its description is printed when the
  // output differs.
  for (const DiagnosticCase& c : cases) EXPECT_EQ(diagnostics(c.text), c.err) << c.what;
}

// Sections under a periodic task: every way a section can be refused, and
// the ones taken, at their place in the file.
TEST(TaskSetFile, SectionsAreCheckedAtTheirPlace) {
  ScratchDirectory scratch;
  // Every section case that needs a task puts this one first. Its computation time of 4 bounds
  // where a section may end.
  const std::string task = "periodic 10 4 0 0 0\n";
  // In the accepted case, B from 1 to 2 nests inside A from 0 to 3, and the next B from 3 to 4
  // lies apart from A. B_2 from 1 to 3 nests in A and holds the first B. In the "past" case, 2.5
  // plus 1.6 ends at 4.1, beyond 4.0. In "crossing", A runs from 0 to 2 and B from 1 to 3, neither
  // inside the other.
  const DiagnosticCase cases[] = {
      {"nested and apart sections", task + "section 0 3 255 0 0 resource=A\n section 1 1 0 255 0 resource=B\n"
       "section 3 1 0 0 255 resource=B\nsection 1 2 0 0 255 resource=B_2\n", ""},
      {"a section under a server", "deferrable_server 5 1 0 0 255\n  section 0 1 0 0 0 resource=A\n",
       "set.in:2:3: error: a section under 'deferrable_server'; expected a periodic task record above it, as only "
       "periodic jobs lock resources\n"},
      {"a section before any task", "section 0 1 0 0 0 resource=A\n",
       "set.in:1:1: error: a section under no task; expected a periodic task record above it, as only periodic jobs "
       "lock resources\n"},
      {"a section past the computation time", task + "section 2.5 1.6 0 0 0 resource=A\n",
       "set.in:2:9: error: the section from 2.5 ends at 4.1, past the computation time 4.0 of its task; expected it "
       "within the job\n"},
      {"crossing sections", task + "section 0 2 0 0 0 resource=A\nsection 1 2 0 0 0 resource=B\n",
       "set.in:3:9: error: this section crosses the section of A from 0.0 to 2.0; expected sections that nest or do "
       "not overlap\n"},
      {"a nested section on the resource held", task + "section 1 1 0 0 0 resource=A\nsection 0 3 0 0 0 resource=A\n",
       "set.in:3:19: error: this section and the section of A from 1.0 to 2.0 both lock A; expected a nested section "
       "to lock another resource\n"},
      {"a name that is no word", task + "section 0 1 0 0 0 resource=2x\n",
       "set.in:2:28: error: expected a resource name of at most 40 letters, digits and '_', beginning with a letter, "
       "got '2x'\n"},
      {"no name", task + "section 0 1 0 0 0 resource=\n",
       "set.in:2:28: error: expected a resource name of at most 40 letters, digits and '_', beginning with a letter, "
       "got ''\n"},
      {"no resource", task + "section 0 1 0 0 0\n",
       "set.in:2:1: error: a section without resource=NAME; expected the resource it locks after its colour\n"},
      {"a resource given twice", task + "section 0 1 0 0 0 resource=A resource=B\n",
       "set.in:2:30: error: resource= is given twice; expected it once\n"},
      {"a resource on a task", "periodic 10 4 0 0 0 resource=A\n",
       "set.in:1:21: error: resource= applies to a section only, not to 'periodic'\n"},
      {"a deadline on a section", task + "section 0 1 0 0 0 deadline=3\n",
       "set.in:2:19: error: deadline= applies to a periodic task only, not to 'section'\n"},
      {"an unknown attribute on a section", task + "section 0 1 0 0 0 ressource=A\n",
       "set.in:2:19: error: unknown attribute 'ressource'; expected resource=NAME\n"},
      {"a start in hundredths", task + "section 0.05 1 0 0 0 resource=A\n",
       "set.in:2:9: error: expected a section start of whole tenths, 0 or more, got 0.05\n"},
      {"a negative start", task + "section -1 1 0 0 0 resource=A\n",
       "set.in:2:9: error: expected a section start of whole tenths, 0 or more, got -1\n"},
      {"a length of nothing", task + "section 1 0 0 0 0 resource=A\n",
       "set.in:2:11: error: expected a section length of whole tenths, at least 0.1 (one tick), got 0\n"},
      {"a misspelt keyword", task + "sektion 1 1 0 0 0\n",
       "set.in:2:1: warning: unknown keyword 'sektion' ignored; did you mean 'section'?\n"},
  };
  for (const DiagnosticCase& c : cases) EXPECT_EQ(diagnostics(c.text), c.err) << c.what;
}

// The sections of a task come out by start, the outer before the inner,
// each naming its resource, and a task's sections travel with it when the
// tasks are put in priority order.
TEST(TaskSetReader, SectionsFollowTheirTaskInOrder) {
  ScratchDirectory scratch;
  // The period-20 task comes first in the file and lists its inner section before its outer one.
  // Yet the period-10 task ends up as tasks[0]. Resources are numbered in order of first
  // appearance: Inner is 0 and Outer is 1.
  auto loaded = loadTaskSet("set", "periodic 20 5 0 0 0\nsection 2 1 1 2 3 resource=Inner\nsection 0.5 3.5 4 5 6 "
                                   "resource=Outer\nperiodic 10 1 0 0 0\nsection 0 1 7 8 9 resource=Outer\n");
  const TaskSet& set = loaded->taskSet;
  ASSERT_EQ(set.tasks.size(), 2u);
  EXPECT_EQ(set.resources, (std::vector<std::string>{"Inner", "Outer"}));
  ASSERT_EQ(set.tasks[0].sections.size(), 1u);
  EXPECT_EQ(set.tasks[0].sections[0].resource, 1);
  // Red 7 is the colour written for the period-10 task's own section, so the section moved
  // together with its task.
  EXPECT_EQ(set.tasks[0].sections[0].rgb.red, 7);
  const std::vector<Section>& sections = set.tasks[1].sections;
  ASSERT_EQ(sections.size(), 2u);
  // Starts and lengths are kept in ticks of a tenth. The outer section, 0.5 and 3.5, becomes 5 and
  // 35 ticks, and the inner, 2 and 1, becomes 20 and 10. The outer comes first because it starts
  // earlier, though it was written second.
  EXPECT_EQ(sections[0].startTicks, 5);
  EXPECT_EQ(sections[0].lengthTicks, 35);
  EXPECT_EQ(sections[0].resource, 1);
  EXPECT_EQ(sections[1].startTicks, 20);
  EXPECT_EQ(sections[1].lengthTicks, 10);
  EXPECT_EQ(sections[1].resource, 0);
  EXPECT_TRUE(set.hasSections());
}

TEST(TaskSetFile, WarningsAreSilencedByQuiet) {
  ScratchDirectory scratch;
  // Each of the three records would give a warning without quiet. Quiet is turned off again right
  // after so that later tests in the same process still see warnings.
  setQuiet(true);
  std::string err = diagnostics("Periodic 5 1 0 0 0\nperiodic 7.5 1 0 0 0\naperiodic 200 1 0 0 0\n");
  setQuiet(false);
  EXPECT_EQ(err, "");
}

// A file beyond the limit is refused, whatever it holds; one at the limit is read.
TEST(TaskSetFile, SizeLimit) {
  ScratchDirectory scratch;
  // Two records make 38 bytes, so a limit of 38 admits the file exactly and 37 refuses it. That
  // message carries the path only, with no line or column.
  const std::string record = "periodic 5 1 0 0 0\n";  // 19 bytes
  writeFile("set.in", record + record);
  EXPECT_NO_THROW(TaskSetFile("set.in", 38));
  // ADD_FAILURE is reached only when the constructor returns instead of throwing.
  try {
    TaskSetFile("set.in", 37);
    ADD_FAILURE() << "a file of 38 bytes passed a limit of 37";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "set.in: error: the task set is larger than 37 bytes; expected a file of at most 37 "
                               "bytes (is it a device or a pipe that never ends?)");
  }
}

// A device that never ends is refused at the limit instead of filling the memory.
TEST(TaskSetFile, EndlessDeviceIsRefusedAtTheLimit) {
  try {
    // An absolute path, so no scratch directory is needed. /dev/zero never reaches an end, and a
    // limit of one MiB keeps the test short. This limit shows as 1 MiB in the first part of the
    // message and in bytes in the second, where 37 showed as bytes in both.
    TaskSetFile("/dev/zero", std::size_t(1) << 20);
    ADD_FAILURE() << "/dev/zero was read to its end";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "/dev/zero: error: the task set is larger than 1 MiB; expected a file of at most "
                               "1048576 bytes (is it a device or a pipe that never ends?)");
  }
}

TEST(TaskSetFile, OpenAndReadFailuresKeepTheirMessages) {
  ScratchDirectory scratch;
  // As the expected messages show, the missing file fails when opened, while the directory opens
  // and fails only when read.
  ASSERT_EQ(mkdir("folder.in", 0755), 0);
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"missing.in", "Cannot open missing.in: No such file or directory"},
      {"folder.in", "Cannot read folder.in: Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      TaskSetFile file(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Opening a FIFO waits for a writer; a stop signal must end that wait. The
// child installs the handlers without SA_RESTART, as plenvar does, so the
// blocked open() returns EINTR.
TEST(TaskSetFile, StopSignalEndsTheWaitForAWriter) {
  ScratchDirectory scratch;
  // Opening a FIFO for reading blocks until a writer opens it. No writer ever does here, so only
  // the signal can end the wait.
  ASSERT_EQ(mkfifo("set.in", 0644), 0);
  // The body runs in a death-test child, so the changed signal handler, the fork and the exit stay
  // out of the test process. Exit code 42 is the only pass.
  EXPECT_EXIT(
      {
        catchStopSignals();
        struct sigaction stop {};
        sigaction(SIGINT, nullptr, &stop);
        stop.sa_flags &= ~SA_RESTART;
        sigaction(SIGINT, &stop, nullptr);
        if (fork() == 0) {
          // The forked process sleeps 100 ms so that its parent is most likely already blocked in
          // open, then sends it SIGINT. It leaves with _exit, which skips the exit handlers and
          // stream flushing it would otherwise run as a copy of the test process.
          usleep(100000);
          kill(getppid(), SIGINT);
          _exit(0);
        }
        try {
          // With SA_RESTART cleared, the blocked open returns EINTR instead of being restarted,
          // and the constructor throws Stopped. Code 1 marks a constructor that came back without
          // it.
          TaskSetFile file("set.in");
        } catch (const Stopped&) {
          _exit(42);
        }
        _exit(1);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
