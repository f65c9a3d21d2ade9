// Both schedulability tests as values, for the sets whose printed working
// Simulator_test checks: the utilisation, the bound, each task's w and the
// verdicts, in single precision as the program prints them.
#include <cmath>

#include "analysis/Analysis.h"
#include "testing/TestSupport.h"

namespace {

struct AnalysisCase {
  const char* what;
  std::vector<std::pair<int, float>> tasks;
  float utilisation;
  float bound;
  std::vector<float> responseTimeBounds;
  std::vector<bool> schedulable;
  bool utilisationAccepted;
  bool responseTimeAccepted;
};

TEST(Analyse, GivesTheValuesOfBothTests) {
  const AnalysisCase cases[] = {
      {"three periodic", {{5, 1.0f}, {8, 2.0f}, {10, 2.0f}}, 0.65f, 0.77976316f, {1, 3, 5}, {true, true, true},
       true, true},
      {"converges at 7", {{4, 2.0f}, {8, 3.0f}}, 0.875f, 0.82842714f, {2, 7}, {true, true}, false, true},
      {"first w above the period", {{4, 2.0f}, {6, 3.0f}}, 1.0f, 0.82842714f, {2, 7}, {true, false}, false, false},
      {"overloaded", {{2, 2.0f}, {5, 1.0f}}, 1.2f, 0.82842714f, {2, 7}, {true, false}, false, false},
      {"equal periods", {{5, 2.0f}, {5, 2.0f}}, 0.8f, 0.82842714f, {2, 4}, {true, true}, true, true},
      // Single precision stops w at 2^24, where the demand is 2^24 + 1: no
      // response time, and the second task cannot meet its period (U > 1).
      {"w stalls below the demand", {{2, 2.0f}, {20000000, 1.0f}}, 1.0f, 0.82842714f, {2, 16777216},
       {true, false}, false, false},
      // Each sum rounds in single precision (w 26.9999981), while the
      // decimals meet the period exactly: 2 x 7 + 3.9 x 2 + 1.9 + 3.3 = 27.
      {"decimals meet the period exactly", {{4, 2.0f}, {14, 3.9f}, {27, 1.9f}, {27, 3.3f}}, 0.971164048f,
       0.756828487f, {2, 7.9000001f, 11.8000002f, 26.9999981f}, {true, true, true, true}, false, true},
  };
  for (const AnalysisCase& c : cases) {
    SCOPED_TRACE(c.what);
    Analysis result = analyse(c.tasks);
    EXPECT_EQ(result.utilisation, c.utilisation);
    EXPECT_EQ(result.bound, c.bound);
    EXPECT_EQ(result.responseTimeBounds, c.responseTimeBounds);
    EXPECT_EQ(result.schedulable, c.schedulable);
    EXPECT_EQ(result.utilisationAccepted, c.utilisationAccepted);
    EXPECT_EQ(result.responseTimeAccepted, c.responseTimeAccepted);
  }
}

// The sum is kept in single precision after every term: ten tasks of 0.1
// give 1.0000001, not 1.
TEST(Analyse, SumsInSinglePrecision) {
  std::vector<std::pair<int, float>> tasks(10, {10, 1.0f});
  EXPECT_EQ(analyse(tasks).utilisation, 1.00000012f);
}

TEST(Analyse, NoTasks) {
  Analysis result = analyse({});
  EXPECT_EQ(result.utilisation, 0.0f);
  EXPECT_TRUE(std::isnan(result.bound));
  EXPECT_FALSE(result.utilisationAccepted);
  EXPECT_TRUE(result.responseTimeAccepted);
  EXPECT_TRUE(result.responseTimeBounds.empty());
}

// The working printed for the set above whose w stalls: w as the iteration
// left it, and the task that cannot meet its period rejected. Its horizon
// is beyond the drifting clock's reach.
TEST(Analyse, PrintsAStalledWAsNotSchedulable) {
  ScratchDirectory scratch;
  ExactClockScope exact;
  writeFile("stall.in", "periodic 2 2 0 0 0\nperiodic 20000000 1 0 0 0\n");
  testing::internal::CaptureStdout();
  Transcript transcript;
  analyseTaskSet(TaskSetReader::read("stall.in", transcript), transcript);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\tTask(2, 2.000000) is schadulable - w = 2.000000\n"
                         "\tTask(20000000, 1.000000) is NOT schadulable - w = 16777216.000000\n"
                         "Accurate: Not accepted scheduling...\n"),
            std::string::npos)
      << printed;
}

// The analysis of a set as read, in priority order, with the working it printed.
TEST(Analyse, OfTheTaskSetAsRead) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("set", "periodic 6 3 0 0 0\nperiodic 4 2 0 0 0\n");
  EXPECT_EQ(loaded->analysis.responseTimeBounds, (std::vector<float>{2, 7}));
  EXPECT_EQ(loaded->analysis.schedulable, (std::vector<bool>{true, false}));
  EXPECT_FALSE(loaded->analysis.responseTimeAccepted);
  EXPECT_EQ(loaded->analysis.working,
            "Computing 1.000 < 0.828\nResponse Time test (Compute Schaduling Accurate):\n"
            "\tTask(4, 2.000000) is schadulable - w = 2.000000\n\tTask(6, 3.000000) is NOT schadulable - w = "
            "7.000000\n");
}

// A deferrable server (marked) interferes as a task released up to its
// period minus its capacity late: ceil((w + T - C) / T) of its capacities
// within w. A task ahead of it, and a set without one, keep the plain test's
// response time.
TEST(JitteredResponseTime, CountsEachDeferrableServerReleasedLate) {
  const struct {
    const char* what;
    PeriodsAndComputations tasks;
    std::vector<bool> deferrable;
    double time;
    bool meets;
  } cases[] = {
      {"T(8, 4) under DS(5, 2): 4, 8, then 10 > 8", {{5, 2.0f}, {8, 4.0f}}, {true, false}, 10.0, false},
      {"T(20, 4) under DS(5, 2): 4, 8, 10, 10", {{5, 2.0f}, {20, 4.0f}}, {true, false}, 10.0, true},
      {"the same as a periodic task: 4, 6, 8, 8", {{5, 2.0f}, {20, 4.0f}}, {false, false}, 8.0, true},
      {"the server itself", {{5, 2.0f}}, {true}, 2.0, true},
      {"tenths exact: T(10, 2.5) under DS(4, 1.5)", {{4, 1.5f}, {10, 2.5f}}, {true, false}, 5.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JitteredResponse response = jitteredResponseTime(c.tasks, c.deferrable, c.tasks.size() - 1);
    EXPECT_EQ(response.time, c.time);
    EXPECT_EQ(response.meetsDeadline, c.meets);
  }
}

// Only a set with a deferrable server gets the safe verdicts.
TEST(JitteredResponseTime, FilledOnlyWithADeferrableServer) {
  PeriodsAndComputations tasks = {{5, 2.0f}, {8, 4.0f}};
  Analysis analysis = analyse(tasks);
  testWithServerJitter(analysis, tasks, {false, false});
  EXPECT_TRUE(analysis.safeSchedulable.empty());
  testWithServerJitter(analysis, tasks, {true, false});
  EXPECT_EQ(analysis.safeResponseTimes, (std::vector<double>{2.0, 10.0}));
  EXPECT_EQ(analysis.safeSchedulable, (std::vector<bool>{true, false}));
  EXPECT_TRUE(analysis.responseTimeAccepted) << "the plain test accepts the set";
}

}  // namespace
