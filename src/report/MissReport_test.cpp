// The deadline misses told on standard error after the simulation: one line
// per task that missed, none for a set that missed nothing, none under -q.
#include "base/Diagnostics.h"
#include "report/MissReport.h"
#include "report/ReportFiles.h"
#include "testing/TestSupport.h"

namespace {

std::string missesPrinted(const std::string& records) {
  auto loaded = loadTaskSet("set", records);
  simulate(*loaded);
  testing::internal::CaptureStderr();
  reportMisses(loaded->taskSet, loaded->simulator.schedule);
  return testing::internal::GetCapturedStderr();
}

TEST(MissReport, OneLinePerTaskThatMissed) {
  const struct {
    const char* records;
    const char* printed;
  } cases[] = {
      {"periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n",
       "plenvar: T2 (6, 3.0) missed the deadline of 8 of its 17 jobs; the first missed job was released at 0.0\n"},
      // Five units of work every unit: each of the 100 jobs is missed by
      // both tasks, the last at its deadline, the horizon's end.
      {"periodic 1 5 0 0 0\nperiodic 1 5 0 0 0\n",
       "plenvar: T1 (1, 5.0) missed the deadline of 100 of its 100 jobs; the first missed job was released at 0.0\n"
       "plenvar: T2 (1, 5.0) missed the deadline of 100 of its 100 jobs; the first missed job was released at 0.0\n"},
      {"periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ScratchDirectory scratch;
    EXPECT_EQ(missesPrinted(c.records), c.printed);
  }
}

TEST(MissReport, QuietSilencesIt) {
  ScratchDirectory scratch;
  setQuiet(true);
  std::string printed = missesPrinted("periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n");
  setQuiet(false);
  EXPECT_EQ(printed, "");
}

TEST(MissReport, LinesWithoutPrinting) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("set", "periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n");
  testing::internal::CaptureStderr();
  simulate(*loaded);
  testing::internal::GetCapturedStderr();
  std::vector<std::string> lines = missReport(loaded->taskSet, loaded->simulator.schedule);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("plenvar: T2 (6, 3.0) missed", 0), 0u);
}

}  // namespace
