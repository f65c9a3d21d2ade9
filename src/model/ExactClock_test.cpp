// The exact clock: times read as exact decimals, a tick of exactly 0.1, no
// tick index skipped or repeated, and the same task sets as the drifting
// clock's tests giving the textbook's times.
#include "base/Format.h"
#include "report/ReportFiles.h"
#include "testing/TestSupport.h"

namespace {

// Switches the exact clock on for one test and back off after it.
class ExactClock : public testing::Test {
 protected:
  ExactClockScope exact;
};

TEST_F(ExactClock, ReadsDecimalsAsMillionths) {
  const struct {
    const char* written;
    double millionths;
  } cases[] = {{"3", 3e6},          {"0.1", 1e5},          {"2.5", 2.5e6},     {"+0.25", 2.5e5},
               {"-1.5", -1.5e6},    {"0.0000005", 1},      {"0.0000004", 0},   {"1.23456789", 1234568},
               {"7.", 7e6},         {".5", 5e5},           {"1e1", 1e7},       {"2147483647", 2147483647e6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Clock::fromNumber(std::strtof(c.written, nullptr), c.written), c.millionths);
  }
}

TEST_F(ExactClock, EveryTickIndexComesOnce) {
  Time clock = 0.0;
  for (long long tick = 0; tick < 100000; ++tick) {
    ASSERT_EQ(Clock::tickIndex(clock), tick);
    ASSERT_EQ(Clock::atTick(tick), clock);
    clock = Clock::afterTick(clock);
  }
  EXPECT_EQ(clock, Clock::fromUnits(10000));
}

// A task that never finishes runs in every tick: a horizon of H has 10H.
TEST_F(ExactClock, AHorizonHasTenTicksPerTimeUnit) {
  for (int horizon : {100, 700, 2000}) {
    SCOPED_TRACE(horizon);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet("horizon", format("periodic %d 1000000 0 0 0\n", horizon));
    simulate(*loaded);
    EXPECT_EQ(loaded->simulator.currentTime, Clock::fromUnits(horizon));
    EXPECT_EQ(loaded->simulator.tasks[0]->executed, horizon * 10 * Clock::tick());
  }
}

// Every task's tick indexes of execution over the whole horizon.
std::vector<std::vector<long long>> runningColumns(LoadedSet& loaded) {
  return runningColumns(loaded.simulator, Clock::fromUnits(loaded.taskSet.horizonUnits));
}

std::vector<long long> ticks(std::initializer_list<std::pair<long long, long long>> ranges) {
  std::vector<long long> values;
  for (const auto& range : ranges) {
    for (long long value = range.first; value <= range.second; ++value) values.push_back(value);
  }
  return values;
}

TEST_F(ExactClock, AComputationOfThreeTakesThirtyTicks) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("three", "periodic 100 3 0 0 0\n");
  EXPECT_EQ(runningColumns(*loaded)[0], ticks({{0, 29}}));
}

// T(4, 1), T(5, 2), T(20, 5): the response-time test gives T3 a response of
// 15, and the schedule finishes its first job in the tick from 14.9 to 15.0.
TEST_F(ExactClock, TheLowestTaskFinishesAtItsResponseTimeBound) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("textbook", "periodic 4 1 0 0 0\nperiodic 5 2 0 0 0\nperiodic 20 5 0 0 0\n");
  auto columns = runningColumns(*loaded);
  std::vector<long long> firstJob(columns[2].begin(), columns[2].begin() + 50);
  EXPECT_EQ(firstJob, ticks({{30, 39}, {70, 79}, {90, 99}, {130, 149}}));
  EXPECT_EQ(columns[0].front(), 0);
  EXPECT_EQ(ticks({{0, 9}, {40, 49}, {80, 89}, {120, 129}}),
            std::vector<long long>(columns[0].begin(), columns[0].begin() + 40));
  EXPECT_EQ(ticks({{10, 29}, {50, 69}, {100, 119}}),
            std::vector<long long>(columns[1].begin(), columns[1].begin() + 60));
}

// The worked example of each server under the exact clock: every request is
// accepted in the tick of its arrival unless the server is busy, and the
// response times are those of whole ticks. (The drifting clock accepts the
// deferrable server's requests a tick late, at 3.1, 4.1 and 8.1.) The
// polling server's whole capacity serves the request of time 5 from 5.5 to
// 6.0 and 10.0 to 11.0.
TEST_F(ExactClock, ServersServeTheWorkedExamples) {
  const struct {
    const char* name;
    const char* accepted;  // the "Start run" lines
    const char* report;    // the server's lines of NAME.out
  } cases[] = {
      {"polling",
       "Start run A: r 0.0 at t 0.0\nStart run A: r 1.0 at t 1.0\nStart run A: r 5.0 at t 5.5\n",
       "PS1 (5, 1.0)\n\t(A: r=0.0, e=0.5) - RT:0.5\n\t(A: r=1.0, e=0.5) - RT:0.5\n\t(A: r=5.0, e=1.5) - RT:5.5\n"},
      {"deferrable",
       "Start run A: r 3.0 at t 3.0\nStart run A: r 4.0 at t 4.0\nStart run A: r 8.0 at t 8.0\n",
       "DS1 (5, 1.0)\n\t(A: r=3.0, e=0.6) - RT:0.6\n\t(A: r=4.0, e=0.8) - RT:1.4\n\t(A: r=8.0, e=0.5) - RT:0.5\n"},
      {"sporadic",
       "Start run A: r 2.0 at t 2.0\nStart run A: r 3.0 at t 7.1\nStart run A: r 9.0 at t 10.1\n",
       "SS1 (5, 1.0)\n\t(A: r=2.0, e=0.5) - RT:0.5\n\t(A: r=3.0, e=0.5) - RT:0.5\n\t(A: r=9.0, e=0.5) - RT:0.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet(c.name, readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/" + c.name + ".in"));
    testing::internal::CaptureStdout();
    loaded->simulator.run();
    std::string printed = testing::internal::GetCapturedStdout();
    std::string accepted;
    for (std::size_t at = printed.find("Start run"); at != std::string::npos; at = printed.find("Start run", at + 1)) {
      accepted += printed.substr(at, printed.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(accepted, c.accepted);
    testing::internal::CaptureStdout();
    saveResponseTimes(c.name, loaded->taskSet, loaded->analysis, loaded->simulator.schedule);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(std::string(c.name) + ".out").substr(0, std::string(c.report).size()), c.report);
  }
}

// The textbook's servers: a budget is the whole capacity, and a polling
// server of capacity 1 and period 4 serves a 1-unit request of time 2 at
// its next period, from 4.0 to 5.0.
TEST_F(ExactClock, ServersHaveTheirWholeCapacity) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("textbook", "pooling_server 4 1 0 0 255\naperiodic 2 1 0 0 255\nperiodic 10 2 0 0 0\n");
  EXPECT_EQ(Chart::budgetOf(loaded->taskSet.tasks[0]).title(), "Budget(1.0)");
  simulate(*loaded);
  const Schedule::Service& served = loaded->simulator.schedule.tasks[0].requests[0];
  EXPECT_EQ(Clock::toUnits(served.start), 4.0);
  EXPECT_EQ(Clock::toUnits(served.finish), 5.0);
}

// One task runs in a tick: the tick that completes a polling or deferrable
// server's request is the server's alone. In examples/polling the server
// runs ticks 0 to 4, so T2's first job runs from 0.5 and finishes at 4.5.
TEST_F(ExactClock, OneTaskRunsInATick) {
  for (const char* name : {"polling", "deferrable", "sporadic", "demo"}) {
    SCOPED_TRACE(name);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet(name, readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/" + name + ".in"));
    simulate(*loaded);
    const Schedule& record = loaded->simulator.schedule;
    std::vector<int> running(static_cast<std::size_t>(record.tick));
    for (const Schedule::TaskRecord& task : record.tasks) {
      for (const Schedule::Run& run : task.runs) {
        for (long long tick = run.startTick; tick < run.endTick; ++tick) {
          ASSERT_LE(++running[tick], 1) << "two tasks in tick " << tick;
        }
      }
    }
    if (std::string(name) == "polling") {
      EXPECT_EQ(Clock::toUnits(record.tasks[1].jobs[0].finish), 4.5);
    }
  }
}

}  // namespace
