// The simulation's arithmetic: the drifting single-precision clock and its
// tick indexes, how many ticks a horizon and a computation time take, the
// horizon itself, both schedulability tests, and the execution columns of a
// small rate-monotonic task set.
#include <cmath>
#include <map>
#include <random>

#include "base/Format.h"
#include "testing/TestSupport.h"

namespace {

// The simulation clock after the given number of ticks.
float clockAfter(int ticks) {
  float clock = 0.0f;
  for (int i = 0; i < ticks; ++i) clock = Clock::afterTick(clock);
  return clock;
}

std::vector<long long> range(long long first, long long last) {
  std::vector<long long> values;
  for (long long value = first; value <= last; ++value) values.push_back(value);
  return values;
}

std::vector<long long> joined(std::initializer_list<std::vector<long long>> parts) {
  std::vector<long long> values;
  for (const auto& part : parts) values.insert(values.end(), part.begin(), part.end());
  return values;
}

TEST(Clock, DriftsAwayFromMultiplesOfATenth) {
  EXPECT_EQ(clockAfter(10), 1.0000001f);
  EXPECT_EQ(clockAfter(23), 2.29999995f);
  EXPECT_EQ(clockAfter(1000), 99.999046f);
  EXPECT_EQ(clockAfter(2000), 200.00301f);
}

// The product clock x 10 is exact in double precision; rounding it to float
// first would give index 23 for the 24th tick.
TEST(Clock, TickIndexTwentyTwoComesTwiceAndNinetyFourNever) {
  std::map<long long, int> ticksPerIndex;
  float clock = 0.0f;
  for (int tick = 1; tick <= 100; ++tick) {
    ++ticksPerIndex[Clock::tickIndex(clock)];
    clock = Clock::afterTick(clock);
  }
  for (long long index = 0; index < 100; ++index) {
    int expected = index == 22 ? 2 : index == 94 ? 0 : 1;
    EXPECT_EQ(ticksPerIndex[index], expected) << "index " << index;
  }
  EXPECT_EQ(Clock::tickIndex(clockAfter(22)), 22);  // the 23rd tick, clock 2.2000000477
  EXPECT_EQ(Clock::tickIndex(clockAfter(23)), 22);  // the 24th tick, clock 2.29999995
  EXPECT_EQ(Clock::tickIndex(clockAfter(95)), 95);  // the 96th tick, clock 9.5
}

// A task that never finishes runs in every tick, so its executed time has
// taken as many steps of 0.1 as the clock: both show how many ticks ran.
TEST(Simulation, TicksRunForAHorizon) {
  const struct {
    int horizon;
    int ticks;
  } cases[] = {{100, 1001}, {120, 1201}, {150, 1501}, {200, 2000},
               {500, 5000}, {700, 7001}, {1000, 10001}, {2000, 20004}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.horizon);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet("horizon", format("periodic %d 1000000 0 0 0\n", c.horizon));
    ASSERT_EQ(loaded->taskSet.horizonUnits, c.horizon);
    simulate(*loaded);
    EXPECT_EQ(loaded->simulator.currentTime, clockAfter(c.ticks));
    EXPECT_EQ(loaded->simulator.tasks[0]->executed, clockAfter(c.ticks));
  }
}

TEST(Simulation, ComputationTimeTakesItsTicks) {
  // From 2.4 to 9.3 the float sum of the steps falls just short, which
  // costs one tick more than the plain count; from 9.4 on it does not.
  const struct {
    const char* computation;
    std::size_t ticks;
  } cases[] = {{"0", 0},     {"0.05", 1},  {"0.25", 3},  {"1.0", 10},   {"2.4", 25},
               {"2.5", 26},  {"9.3", 94},  {"9.4", 94},  {"37.6", 376}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.computation);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet("job", format("periodic 100 %s 0 0 0\n", c.computation));
    auto columns = runningColumns(loaded->simulator, 100.0f);
    EXPECT_EQ(columns[0].size(), c.ticks);
  }
}

TEST(Simulation, PeriodThreeIsReleasedAgainInTheThirtySecondTick) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("three", "periodic 3 0.5 0 0 0\n");
  auto columns = runningColumns(loaded->simulator, 3.5f);
  EXPECT_EQ(columns[0], joined({range(0, 4), range(30, 34)}));
  EXPECT_EQ(clockAfter(30), 2.9999993f);  // the 31st tick, index 29: no release yet
  EXPECT_EQ(clockAfter(31), 3.0999992f);  // the 32nd tick, index 30: released
}

// (5, 1), (8, 2) and (10, 2) over the first 20 time units. Column 22 holds
// two ticks of the second task and column 94 none; the releases at 5 and 8
// are seen in the ticks of index 50 and 80.
TEST(Simulation, RateMonotonicExecutionColumns) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("three", "periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n");
  auto columns = runningColumns(loaded->simulator, 20.0f);
  EXPECT_EQ(columns[0], joined({range(0, 9), range(50, 59), range(100, 109), range(150, 159)}));
  EXPECT_EQ(columns[1], joined({range(10, 22), range(22, 28), range(80, 93), range(95, 99), {110}, range(160, 179)}));
  EXPECT_EQ(columns[2], joined({range(29, 48), range(111, 130)}));
}

TEST(Horizon, IsTheHyperperiodButAtLeastOneHundred) {
  const struct {
    const char* records;
    int horizonUnits;
  } cases[] = {
      {"periodic 5 1 0 0 0\nperiodic 8 1 0 0 0\nperiodic 10 1 0 0 0\n", 100},
      {"periodic 30 1 0 0 0\nperiodic 40 1 0 0 0\n", 120},
      {"periodic 7 1 0 0 0\nperiodic 100 1 0 0 0\n", 700},
      {"periodic 250 1 0 0 0\n", 250},
      {"periodic 40 1 0 0 0\n", 100},
      {"", 100},
      {"periodic 3 0.1 0 0 0\npooling_server 5 0.1 0 0 0\nperiodic 7 0.1 0 0 0\nperiodic 11 0.1 0 0 0\n", 1155},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ScratchDirectory scratch;
    std::string printed;
    auto loaded = loadTaskSet("set", c.records, &printed);
    EXPECT_EQ(loaded->taskSet.horizonUnits, c.horizonUnits);
    EXPECT_NE(printed.find(format("timeSize %d\n", c.horizonUnits)), std::string::npos);
  }
}

TEST(UtilisationBound, StoredAsSinglePrecision) {
  const struct {
    std::size_t tasks;
    float bound;
  } cases[] = {{1, 1.0f},         {2, 0.82842714f}, {3, 0.77976316f}, {4, 0.75682849f},
               {5, 0.74349177f},  {6, 0.73477226f}, {10, 0.71773463f}};
  for (const auto& c : cases) EXPECT_EQ(utilisationBound(c.tasks), c.bound) << c.tasks << " tasks";
  EXPECT_TRUE(std::isnan(utilisationBound(0)));
}

// The verdicts and the final w of each task, as the report holds them.
TEST(SchedulabilityTests, ReportTheirWorking) {
  const struct {
    const char* records;
    const char* report;
  } cases[] = {
      {"periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n",
       "Computing 0.650 < 0.780\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(5, 1.000000) is schadulable - w = 1.000000\n"
       "\tTask(8, 2.000000) is schadulable - w = 3.000000\n"
       "\tTask(10, 2.000000) is schadulable - w = 5.000000\n"},
      // Iterations 5, 7, 7: converges at 7.
      {"periodic 4 2 0 0 0\nperiodic 8 3 0 0 0\n",
       "Computing 0.875 < 0.828\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(4, 2.000000) is schadulable - w = 2.000000\n"
       "\tTask(8, 3.000000) is schadulable - w = 7.000000\n"},
      // Iterations 5, 7: stops at the first w above the period.
      {"periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n",
       "Computing 1.000 < 0.828\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(4, 2.000000) is schadulable - w = 2.000000\n"
       "\tTask(6, 3.000000) is NOT schadulable - w = 7.000000\n"},
      // Overloaded: iterations 3, 5, 7 would grow for ever; 7 is above 5.
      {"periodic 2 2 0 0 0\nperiodic 5 1 0 0 0\n",
       "Computing 1.200 < 0.828\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(2, 2.000000) is schadulable - w = 2.000000\n"
       "\tTask(5, 1.000000) is NOT schadulable - w = 7.000000\n"},
      // Equal periods: only the one behind counts the other as interference.
      {"periodic 5 2 0 0 0\nperiodic 5 2 0 0 0\n",
       "Computing 0.800 < 0.828\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(5, 2.000000) is schadulable - w = 2.000000\n"
       "\tTask(5, 2.000000) is schadulable - w = 4.000000\n"},
      // A server counts as a periodic task of its capacity.
      {"pooling_server 8 2 0 0 0\nperiodic 10 2 0 0 0\n",
       "Computing 0.450 < 0.828\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(8, 2.000000) is schadulable - w = 2.000000\n"
       "\tTask(10, 2.000000) is schadulable - w = 4.000000\n"},
      {"periodic 5 5 0 0 0\n",
       "Computing 1.000 < 1.000\n"
       "Response Time test (Compute Schaduling Accurate):\n"
       "\tTask(5, 5.000000) is schadulable - w = 5.000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ScratchDirectory scratch;
    auto loaded = loadTaskSet("set", c.records);
    EXPECT_EQ(loaded->analysis.working, c.report);
  }
}

TEST(SchedulabilityTests, VerdictsFollowTheirLines) {
  const struct {
    const char* records;
    bool sufficient;
    bool accurate;
  } cases[] = {
      {"periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n", true, true},
      {"periodic 5 5 0 0 0\n", false, true},  // U equal to B is not below it
      {"periodic 4 2 0 0 0\nperiodic 8 3 0 0 0\n", false, true},
      {"periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n", false, false},
      {"", false, true},  // no tasks: the bound is not a number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ScratchDirectory scratch;
    std::string printed;
    auto loaded = loadTaskSet("set", c.records, &printed);
    const char* sufficient = c.sufficient ? "\nSufficient: Accepted scheduling...\nResponse Time test"
                                          : "\nSuficient: Not accepted scheduling...\nResponse Time test";
    const char* accurate = c.accurate ? "\nAccurate: Accepted scheduling...\ntimeSize"
                                      : "\nAccurate: Not accepted scheduling...\ntimeSize";
    EXPECT_NE(printed.find(sufficient), std::string::npos) << printed;
    EXPECT_NE(printed.find(accurate), std::string::npos) << printed;
  }
}

// The deferrable server takes the first place by its shorter period, while
// the budgets stay in the order their servers were read.
TEST(Budgets, KeepFileOrderWhenTheirTasksAreReordered) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("servers", "pooling_server 8 2 0 0 255\ndeferrable_server 4 1 160 0 160\n");
  ASSERT_EQ(loaded->simulator.tasks.size(), 2u);
  ASSERT_EQ(loaded->simulator.budgets.size(), 2u);
  EXPECT_EQ(loaded->simulator.tasks[0]->kind, Task::kDeferrable);
  EXPECT_EQ(loaded->simulator.budgets[0].get(), loaded->simulator.tasks[1]->budget);
  EXPECT_EQ(loaded->simulator.budgets[1].get(), loaded->simulator.tasks[0]->budget);
}

// 150 task lines of the response-time test make the report longer than the
// 5,000 characters a fixed buffer would hold; every line must reach NAME.out.
TEST(Report, HoldsEveryTaskOfALargeSet) {
  ScratchDirectory scratch;
  const int kTasks = 150;
  std::string records;
  for (int i = 0; i < kTasks; ++i) records += "periodic 100 0.1 0 0 0\n";
  writeFile("large.in", records);
  ProgramRun run = runPlenvar({"large"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string out = readFile("large.out");
  EXPECT_GT(out.size(), 5000u);
  std::string lines = "\n" + out;
  for (int priority = 1; priority <= kTasks; ++priority) {
    EXPECT_NE(lines.find(format("\nT%d (100, 0.1)\n", priority)), std::string::npos) << priority;
  }
  const std::string taskLine = "\n\tTask(100, 0.100000) is schadulable - w = ";
  int taskLines = 0;
  std::size_t last = std::string::npos;
  for (std::size_t at = lines.find(taskLine); at != std::string::npos; at = lines.find(taskLine, at + 1)) {
    ++taskLines;
    last = at;
  }
  EXPECT_EQ(taskLines, kTasks);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(lines.find('\n', last + 1), lines.size() - 1) << "the last task line ends the report";
}

}  // namespace

namespace {

// The record of one simulation, field by field, for comparing two of them.
std::string recordText(const Simulator& simulator) {
  std::string text = format("ticks %lld clock %.17g last running %d last pending %d\n", simulator.schedule.tick,
                            simulator.currentTime, simulator.lastRunningBefore, simulator.lastPendingBefore);
  for (std::size_t i = 0; i < simulator.tasks.size(); ++i) {
    const Task& task = *simulator.tasks[i];
    text += format("task %zu executed %.17g running %d\n", i, task.executed, task.running);
    for (const Schedule::Job& job : simulator.schedule.tasks[i].jobs) {
      text += format("  job %lld %.17g %lld %lld %.17g %lld %.17g %d\n", job.releaseTick, job.release, job.startTick,
                     job.finishTick, job.finish, job.deadlineTick, job.deadline, static_cast<int>(job.outcome));
    }
    for (const Schedule::Run& run : simulator.schedule.tasks[i].runs) {
      text += format("  run %lld %lld %.17g %.17g %d\n", run.startTick, run.endTick, run.start, run.end, run.request);
    }
  }
  return text;
}

// Periodic tasks only, so that quiet ticks come in runs; some overloaded, so
// that jobs miss, and with periods that the drifting clock releases twice.
std::string randomPeriodicSet(std::mt19937& random) {
  const int periods[] = {2, 3, 4, 5, 6, 10, 12, 15, 20, 25, 50, 100};
  std::uniform_int_distribution<int> pick(0, 11);
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_real_distribution<double> share(0.05, 0.45);
  std::string text;
  for (int i = count(random); i > 0; --i) {
    int period = periods[pick(random)];
    text += format("periodic %d %.1f 0 0 0\n", period, std::max(0.1, share(random) * period));
  }
  return text;
}

}  // namespace

// Simulator::run runs the ticks that can change nothing but the clock and the
// running task's work in one go; the record and the state it leaves must be
// those of runTick taken tick by tick, on both clocks.
TEST(Simulation, QuietTicksGiveTheRecordOfTickByTick) {
  ScratchDirectory scratch;
  std::mt19937 random(7);
  for (bool exact : {false, true}) {
    Clock::useExact(exact);
    // Random sets, then one whose work is far beyond what a long long counts
    // in the exact clock's millionths.
    for (int set = 0; set <= 40; ++set) {
      std::string text = set < 40 ? randomPeriodicSet(random) : "periodic 1 3e38 0 0 0\nperiodic 2 0.5 0 0 0\n";
      SCOPED_TRACE(format("%s clock, set:\n%s", exact ? "exact" : "drifting", text.c_str()));
      auto quiet = loadTaskSet("quiet", text);
      auto stepped = loadTaskSet("quiet", text);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      quiet->simulator.run();
      Simulator& steps = stepped->simulator;
      while (steps.currentTime < Clock::fromUnits(steps.horizonUnits)) steps.runTick();
      steps.closeRecord();
      testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(recordText(quiet->simulator), recordText(stepped->simulator));
    }
  }
  Clock::useExact(false);
}
