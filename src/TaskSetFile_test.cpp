// The record reader on its own: what a record yields, and that its messages
// count records, not lines.
#include <stdexcept>

#include "TaskSetFile.h"
#include "TestSupport.h"

namespace {

std::vector<TaskSetFile::Record> readAll(const std::string& text) {
  writeFile("set.in", text);
  TaskSetFile file("set.in");
  std::vector<TaskSetFile::Record> records;
  TaskSetFile::Record record;
  while (file.next(record)) records.push_back(record);
  return records;
}

std::string refusal(const std::string& text) {
  try {
    readAll(text);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(TaskSetFile, RecordsKeepTheirNumbersAsWritten) {
  ScratchDirectory scratch;
  auto records = readAll("periodic 7.9 2.5 255 0 0\tPooling_server 8 1 1 2 3\naperiodic\n-2\n0.05 300 -1 0");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].keyword, "periodic");
  EXPECT_EQ(records[0].kind, Task::kPeriodic);
  EXPECT_EQ(records[0].first, 7.9f);  // truncated only when the task is made
  EXPECT_EQ(records[0].second, 2.5f);
  EXPECT_EQ(records[1].kind, -1);  // letter case counts
  EXPECT_EQ(records[2].keyword, "aperiodic");
  EXPECT_EQ(records[2].kind, -1);
  EXPECT_EQ(records[2].first, -2.0f);  // requests are not checked like tasks
  EXPECT_EQ(records[2].second, 0.05f);
  EXPECT_EQ(records[2].red, 300);  // colour components are taken as written
  EXPECT_EQ(records[2].green, -1);
  EXPECT_EQ(records[2].blue, 0);
}

TEST(TaskSetFile, MessagesCountRecordsNotLines) {
  ScratchDirectory scratch;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"periodic 5 1 0 0 0 periodic 8 x 0 0 0\n",
       "set.in: record 2: expected a number for the computation time, got 'x'"},
      {"periodic\n5\n1\n0\n0\n0\n\nsimple_sporadic_server 0.9 1 0 0 0\n",
       "set.in: record 2: expected a period of at least 1, got 0.9"},
      {"periodic 5 1 0 0 0\n\n\nperiodic 5 1 0 0 0\n\n\naperiodic 1 1 0 0\n",
       "set.in: record 3: expected the blue component, got the end of the file"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

}  // namespace
