// The three aperiodic servers, watched from outside: the service marks each
// request leaves on its server's row, the start and finish it records, and
// what the simulation prints. Clock values are those of the drifting float
// clock in the tick named; a column is a tick index.
#include <utility>

#include "chart/Chart.h"
#include "testing/TestSupport.h"

namespace {

using Columns = std::vector<std::pair<int, int>>;  // inclusive ranges

const float kNone = -1.0f;  // the request records no such time

// What one request must show once the whole horizon is simulated.
struct Outcome {
  Columns served;     // the columns of its service marks
  float startClock;   // clock of its first tick of service, or kNone
  // clock of the tick its service completed in, or kNone; the finish is the
  // clock after that tick. A request served at once, with no tick of
  // service, starts and finishes at the clock of the tick that took it.
  float finishClock;
};

double expectedFinish(const Outcome& outcome) {
  if (outcome.finishClock < 0.0f) return Schedule::Service::kNotRecorded;
  double clock = outcome.finishClock;
  return outcome.served.empty() ? clock : clock + 0.1;
}

struct Scenario {
  std::string name;
  std::string taskSet;
  std::string printed;            // what the simulation prints
  std::vector<Outcome> outcomes;  // one per request, in arrival order
};

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) { return out << scenario.name; }

const std::string kFirstColour = " 0 0 200\n";
const std::string kSecondColour = " 0 100 200\n";
const std::string kThirdColour = " 0 200 200\n";

// The set of the simple sporadic example, served by a server of the given
// keyword: (5, 1) above the server (10, 2), (15, 3) below it.
std::string exampleSet(const std::string& keyword) {
  return "periodic 5 1 255 0 0\n" + keyword + " 10 2 0 0 255\n" + "aperiodic 1 1" + kFirstColour +
         "aperiodic 3 1.5" + kSecondColour + "aperiodic 12 0.5" + kThirdColour + "periodic 15 3 0 160 0\n";
}

std::string pollingExampleSet() {
  return "pooling_server 4 1.5 0 0 255\n"
         "aperiodic 1 1" + kFirstColour + "aperiodic 2 1.5" + kSecondColour + "aperiodic 9 0.5" + kThirdColour +
         "periodic 5 1 255 0 0\n"
         "periodic 15 3 0 160 0\n";
}

// One server alone, its record "keyword server colour", then its requests.
std::string serverAlone(const std::string& keyword, const std::string& server, const std::string& requests) {
  return keyword + " " + server + " 0 0 255\n" + requests;
}

int magenta() { return makecol(255, 0, 255); }

// Wipes what the chart drew of the task's row (label, time marks, request
// markers), so that the row holds only the execution marks drawn later.
void clearRow(Chart& chart, const Task& task) {
  clear_to_color(chart.taskRows[task.priority - 1].get(), magenta());
}

// Columns of the task's row whose whole mark, y 40 to 48, is in the colour.
std::vector<int> markedColumns(const Chart& chart, const Task& task, FileColor rgb, int from = 0) {
  BITMAP* row = chart.taskRows[task.priority - 1].get();
  int colour = Chart::colorOf(rgb);
  std::vector<int> columns;
  for (int x = from; x < row->w; ++x) {
    bool marked = true;
    for (int y = row->h - 10; y <= row->h - 2; ++y) marked = marked && getpixel(row, x, y) == colour;
    if (marked) columns.push_back(x);
  }
  return columns;
}

std::vector<int> expand(const Columns& ranges) {
  std::vector<int> columns;
  for (const auto& range : ranges) {
    for (int x = range.first; x <= range.second; ++x) columns.push_back(x);
  }
  return columns;
}

// Pixels drawn outside the band of the execution marks.
int pixelsOutsideMarks(const Chart& chart, const Task& task) {
  BITMAP* row = chart.taskRows[task.priority - 1].get();
  int drawn = 0;
  for (int y = 0; y < row->h; ++y) {
    if (y >= row->h - 10 && y <= row->h - 2) continue;
    for (int x = 0; x < row->w; ++x) drawn += getpixel(row, x, y) != magenta();
  }
  return drawn;
}

Task* taskWithRequests(LoadedSet& loaded) {
  for (const auto& task : loaded.simulator.tasks) {
    if (!task->requests.empty()) return task.get();
  }
  return nullptr;
}

std::string simulatePrinting(LoadedSet& loaded) {
  testing::internal::CaptureStdout();
  loaded.simulator.run();
  return testing::internal::GetCapturedStdout();
}

// Runs that many more ticks, quietly.
void runTicks(LoadedSet& loaded, int ticks) {
  testing::internal::CaptureStdout();
  for (int tick = 0; tick < ticks; ++tick) loaded.simulator.runTick();
  testing::internal::GetCapturedStdout();
}

// Runs the scenario's whole horizon and checks everything it names.
void expectScenario(const Scenario& scenario) {
  ScratchDirectory scratch;
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("servers", scenario.taskSet);
  Task* task = taskWithRequests(*loaded);
  ASSERT_NE(task, nullptr);
  ASSERT_EQ(task->requests.size(), scenario.outcomes.size());
  Chart chart(loaded->taskSet);
  clearRow(chart, *task);

  EXPECT_EQ(simulatePrinting(*loaded), scenario.printed);
  const Schedule& record = loaded->simulator.schedule;
  chart.drawRecord(loaded->taskSet, record);
  const std::vector<Schedule::Service>& served = record.tasks[task->priority - 1].requests;
  ASSERT_EQ(served.size(), scenario.outcomes.size());
  for (std::size_t i = 0; i < scenario.outcomes.size(); ++i) {
    const Outcome& expected = scenario.outcomes[i];
    SCOPED_TRACE("request " + std::to_string(i + 1));
    EXPECT_EQ(markedColumns(chart, *task, task->requests[i].rgb), expand(expected.served));
    EXPECT_EQ(served[i].start, expected.startClock < 0.0f ? Schedule::Service::kNotRecorded : expected.startClock);
    EXPECT_EQ(served[i].finish, expectedFinish(expected));
  }
  EXPECT_EQ(pixelsOutsideMarks(chart, *task), 0);
}

class WorkedExample : public testing::TestWithParam<Scenario> {};

TEST_P(WorkedExample, ServesPrintsAndRecordsAsWorkedOut) { expectScenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Servers, WorkedExample,
    testing::Values(
        Scenario{"SimpleSporadic", exampleSet("simple_sporadic_server"),
                 "Sporadic Server initialized (SS2)...\n"
                 "Start run A: r 1.0 at t 1.0\n"
                 "Start run A: r 3.0 at t 11.0\n"
                 "Start run A: r 12.0 at t 16.0\n"
                 "(A: r=1.0, e=1.0) - RT:1.0\n"
                 "(A: r=3.0, e=1.5) - RT:1.5\n"
                 "(A: r=12.0, e=0.5) - RT:0.5\n"
                 "Execution finished...\n",
                 {{{{10, 19}}, 1.00000012f, 1.90000033f},
                  {{{110, 124}}, 11.0000057f, 12.4000111f},
                  {{{160, 164}}, 16.0000248f, 16.4000263f}}},
        // The second request arrives at 3 but the tick before shows
        // 2.9999993; the next shows 3.0999992, column 30.
        Scenario{"Deferrable", exampleSet("deferrable_server"),
                 "Start run A: r 1.0 at t 1.0\n"
                 "Start run A: r 3.0 at t 3.1\n"
                 "Start run A: r 12.0 at t 12.0\n"
                 "(A: r=1.0, e=1.0) - RT:1.0\n"
                 "(A: r=3.0, e=1.5) - RT:8.4\n"
                 "(A: r=12.0, e=0.5) - RT:0.5\n"
                 "Execution finished...\n",
                 {{{{10, 19}}, 1.00000012f, 1.90000033f},
                  {{{30, 39}, {110, 114}}, 3.09999919f, 11.4000072f},
                  {{{120, 124}}, 12.0000095f, 12.4000111f}}},
        // Refills at 4 (the tick showing 4.0999985; the one before shows
        // 3.9999983, column 39), 8, 12 and 16; column 94
        // is never produced, so 14 ticks from column 80 end in column 93.
        Scenario{"Polling", pollingExampleSet(),
                 "Start run A: r 1.0 at t 1.0\n"
                 "Start run A: r 2.0 at t 5.1\n"
                 "Start run A: r 9.0 at t 12.1\n"
                 "(A: r=1.0, e=1.0) - RT:1.0\n"
                 "(A: r=2.0, e=1.5) - RT:4.0\n"
                 "(A: r=9.0, e=0.5) - RT:0.5\n"
                 "Execution finished...\n",
                 {{{{40, 49}}, 4.09999847f, 4.99999762f},
                  {{{80, 93}, {120, 120}}, 8.09999466f, 12.0000095f},
                  {{{160, 164}}, 16.0000248f, 16.4000263f}}},
        // The task of period 5 runs in every refill tick, so each refill is
        // thrown away at once.
        Scenario{"PollingOnTheSporadicSet", exampleSet("pooling_server"),
                 "Start run A: r 1.0 at t 1.0\n"
                 "(A: r=1.0, e=1.0) - RT:0.0\n"
                 "(A: r=3.0, e=1.5) - RT:0.0\n"
                 "(A: r=12.0, e=0.5) - RT:0.0\n"
                 "Execution finished...\n",
                 {{{}, kNone, kNone}, {{}, kNone, kNone}, {{}, kNone, kNone}}}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// ---- Edge cases, per policy ----

const std::string kSporadicStart = "Sporadic Server initialized (SS1)...\n";

class EdgeCase : public testing::TestWithParam<Scenario> {};

TEST_P(EdgeCase, ServesPrintsAndRecordsAsWorkedOut) { expectScenario(GetParam()); }

// A request of execution 0 is served at once when its server takes it, in
// the tick showing 5.1, the first after its arrival: it starts and finishes
// there, with no tick of service; the one behind it is then served as usual.
const std::string kZeroThenHalf = "aperiodic 5 0" + kFirstColour + "aperiodic 6 0.5" + kSecondColour;
const std::string kZeroPrinted = "Start run A: r 5.0 at t 5.1\nStart run A: r 6.0 at t 6.1\n"
                                 "(A: r=5.0, e=0.0) - RT:0.0\n(A: r=6.0, e=0.5) - RT:0.5\nExecution finished...\n";
const Outcome kZeroServedAtOnce{{}, 5.09999752f, 5.09999752f};

// 2.5 needs 26 ticks; a budget of capacity 1 gives 10 per period.
const std::string kLongRequest = "aperiodic 0 2.5" + kFirstColour;
const std::string kLongPrinted = "Start run A: r 0.0 at t 0.0\n(A: r=0.0, e=2.5) - RT:10.6\nExecution finished...\n";
const Outcome kLongServed{{{0, 9}, {50, 59}, {100, 105}}, 0.0f, 10.5000038f};

const std::string kTwoTogether = "aperiodic 2 0.5" + kFirstColour + "aperiodic 2 0.5" + kSecondColour;
const std::string kTwoPrinted = "(A: r=2.0, e=0.5) - RT:0.5\n(A: r=2.0, e=0.5) - RT:0.5\nExecution finished...\n";

// The last tick shows 99.999046; the request needs 15 ticks from 99.1.
const std::string kLateRequest = "aperiodic 99 1.5" + kFirstColour;
const std::string kLatePrinted = "Start run A: r 99.0 at t 99.1\n(A: r=99.0, e=1.5) - RT:0.0\nExecution finished...\n";
const Outcome kLateServed{{{990, 999}}, 99.0990601f, kNone};

INSTANTIATE_TEST_SUITE_P(
    Servers, EdgeCase,
    testing::Values(
        Scenario{"ZeroExecutionSporadic", serverAlone("simple_sporadic_server", "5 1", kZeroThenHalf),
                 kSporadicStart + kZeroPrinted, {kZeroServedAtOnce, {{{60, 64}}, 6.09999657f, 6.49999619f}}},
        Scenario{"ZeroExecutionDeferrable", serverAlone("deferrable_server", "5 1", kZeroThenHalf), kZeroPrinted,
                 {kZeroServedAtOnce, {{{60, 64}}, 6.09999657f, 6.49999619f}}},
        // The budget, thrown away since the first tick, comes back at 10.
        Scenario{"ZeroExecutionPolling", serverAlone("pooling_server", "5 1", kZeroThenHalf), kZeroPrinted,
                 {kZeroServedAtOnce, {{{100, 104}}, 10.0000019f, 10.4000034f}}},

        Scenario{"RequestsOfAPeriodicTask", "periodic 5 1 255 0 0\naperiodic 1 0.5" + kFirstColour,
                 "(A: r=1.0, e=0.5) - RT:0.0\nExecution finished...\n", {{{}, kNone, kNone}}},

        Scenario{"LongerThanABudgetSporadic", serverAlone("simple_sporadic_server", "5 1", kLongRequest),
                 kSporadicStart + kLongPrinted, {kLongServed}},
        Scenario{"LongerThanABudgetDeferrable", serverAlone("deferrable_server", "5 1", kLongRequest), kLongPrinted,
                 {kLongServed}},
        Scenario{"LongerThanABudgetPolling", serverAlone("pooling_server", "5 1", kLongRequest), kLongPrinted,
                 {kLongServed}},

        // Served in the tick before the refill at 5: that tick's charge is
        // made before the refill, so the new budget gives its full 19 ticks.
        Scenario{"ServedIntoARefillDeferrable", serverAlone("deferrable_server", "5 2", "aperiodic 4 4" + kFirstColour),
                 "Start run A: r 4.0 at t 4.1\n(A: r=4.0, e=4.0) - RT:7.1\nExecution finished...\n",
                 {{{{40, 68}, {100, 111}}, 4.09999847f, 11.1000061f}}},

        // The finished first request stays current until the replenishment
        // one period after its run began (7.0, the tick showing 7.0999956)
        // retires it; the second is looked at from the tick after.
        Scenario{"TwoTogetherSporadic", serverAlone("simple_sporadic_server", "5 2", kTwoTogether),
                 kSporadicStart + "Start run A: r 2.0 at t 2.0\nStart run A: r 2.0 at t 7.2\n" + kTwoPrinted,
                 {{{{20, 23}}, 2.00000024f, 2.39999986f}, {{{71, 75}}, 7.19999552f, 7.59999514f}}},
        // Column 22 holds two ticks of the first request.
        Scenario{"TwoTogetherDeferrable", serverAlone("deferrable_server", "5 2", kTwoTogether),
                 "Start run A: r 2.0 at t 2.0\nStart run A: r 2.0 at t 2.5\n" + kTwoPrinted,
                 {{{{20, 23}}, 2.00000024f, 2.39999986f}, {{{24, 28}}, 2.49999976f, 2.89999938f}}},
        // The rest of the budget goes with the first completion; the second
        // waits for the refill at 10.
        Scenario{"TwoTogetherPolling", serverAlone("pooling_server", "5 2", kTwoTogether),
                 "Start run A: r 2.0 at t 2.0\nStart run A: r 2.0 at t 5.6\n" + kTwoPrinted,
                 {{{{50, 54}}, 5.09999752f, 5.49999714f}, {{{100, 104}}, 10.0000019f, 10.4000034f}}},

        Scenario{"HorizonEndsMidServiceSporadic", serverAlone("simple_sporadic_server", "1 2", kLateRequest),
                 kSporadicStart + kLatePrinted, {kLateServed}},
        Scenario{"HorizonEndsMidServiceDeferrable", serverAlone("deferrable_server", "1 2", kLateRequest),
                 kLatePrinted, {kLateServed}},
        Scenario{"HorizonEndsMidServicePolling", serverAlone("pooling_server", "1 2", kLateRequest), kLatePrinted,
                 {kLateServed}}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// ---- Single ticks of the worked examples ----

// Replenishments at 10 and 15 only; the budget drains to exhaustion after
// 2.8 and after 12.8; at 12.9 the idle system pulls the replenishment from 20
// to 15, the next release of the task of period 5.
TEST(SimpleSporadicServer, WorkedExampleReplenishesAt10And15AndPullsAt12_9) {
  ScratchDirectory scratch;
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("servers", exampleSet("simple_sporadic_server"));
  Task& server = *loaded->simulator.tasks[1];
  ServerState& record = *server.server;
  std::vector<int> replenished;
  std::vector<int> exhausted;
  float beforeIdle = 0.0f;
  float afterIdle = 0.0f;
  testing::internal::CaptureStdout();
  for (int tick = 0; tick < 200; ++tick) {
    float lastReplenish = record.lastReplenishTime;
    bool wasExhausted = server.budget->exhausted();
    if (tick == 129) beforeIdle = record.nextReplenishTime;
    loaded->simulator.runTick();
    if (tick == 129) afterIdle = record.nextReplenishTime;
    if (record.lastReplenishTime != lastReplenish) replenished.push_back(tick);
    if (!wasExhausted && server.budget->exhausted()) exhausted.push_back(tick);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(replenished, (std::vector<int>{100, 150}));
  EXPECT_EQ(exhausted, (std::vector<int>{28, 128, 178}));
  EXPECT_EQ(Clock::tickIndex(beforeIdle), 200);
  EXPECT_EQ(afterIdle, 15.0f);
}

// The sporadic server keeps the processor through the tick its request
// completes in; the polling server gives it up in that tick.
TEST(Servers, LowerTaskRunsInTheCompletionTickOnlyUnderPolling) {
  struct Case {
    std::string taskSet;
    std::vector<int> lowestFrom150;  // columns of the (15, 3) task from 15.0 on
  };
  const std::vector<Case> cases = {
      {exampleSet("simple_sporadic_server"), expand({{165, 195}})},
      {pollingExampleSet(), expand({{164, 194}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taskSet);
    ScratchDirectory scratch;
    std::unique_ptr<LoadedSet> loaded = loadTaskSet("servers", c.taskSet);
    Task& lowest = *loaded->simulator.tasks.back();
    Chart chart(loaded->taskSet);
    clearRow(chart, lowest);
    runTicks(*loaded, 200);
    chart.drawRecord(loaded->taskSet, loaded->simulator.schedule);
    EXPECT_EQ(markedColumns(chart, lowest, lowest.rgb, 150), c.lowestFrom150);
  }
}

TEST(DeferrableServer, AcceptsTheSecondRequestInTheTickShowing3_1) {
  ScratchDirectory scratch;
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("servers", exampleSet("deferrable_server"));
  Task& server = *loaded->simulator.tasks[1];
  runTicks(*loaded, 31);
  EXPECT_EQ(loaded->simulator.currentTime, 3.09999919f);
  EXPECT_EQ(server.nextRequest, 1u);
  EXPECT_EQ(server.server->requestState, 0);
  runTicks(*loaded, 1);
  EXPECT_EQ(server.server->requestState, 2);
  EXPECT_EQ(server.served[1].start, static_cast<double>(3.09999919f));
}

// ---- A replenishment whose tick index the clock skips ----

// The run that starts at 4.4999981 schedules 9.4999981, column 94, which the
// clock steps over (9.3999996 to 9.5); it counts as reached at 9.5, so the
// second request is looked at from the next tick.
TEST(SimpleSporadicServer, ReplenishesWhenTheClockSkipsTheScheduledColumn) {
  expectScenario({"SkippedColumn",
                  serverAlone("simple_sporadic_server", "5 1",
                              "aperiodic 4.45 0.5" + kFirstColour + "aperiodic 6 0.5" + kSecondColour +
                                  "aperiodic 30 0.5" + kThirdColour),
                  kSporadicStart +
                      "Start run A: r 4.4 at t 4.5\n"
                      "Start run A: r 6.0 at t 9.6\n"
                      "Start run A: r 30.0 at t 30.0\n"
                      "(A: r=4.4, e=0.5) - RT:0.5\n"
                      "(A: r=6.0, e=0.5) - RT:0.5\n"
                      "(A: r=30.0, e=0.5) - RT:0.5\n"
                      "Execution finished...\n",
                  {{{{44, 48}}, 4.49999809f, 4.89999771f},
                   {{{96, 100}}, 9.60000038f, 10.0000019f},
                   {{{300, 304}}, 30.0000782f, 30.4000797f}}});
}

TEST(SimpleSporadicServer, SkippedColumnReplenishesInTheTickThatStepsOverIt) {
  ScratchDirectory scratch;
  std::unique_ptr<LoadedSet> loaded = loadTaskSet(
      "servers", serverAlone("simple_sporadic_server", "5 1", "aperiodic 4.45 0.5" + kFirstColour));
  ServerState& record = *loaded->simulator.tasks[0]->server;
  runTicks(*loaded, 95);
  EXPECT_EQ(record.nextReplenishTime, 9.49999809f);
  EXPECT_EQ(record.lastReplenishTime, 0.0f);
  runTicks(*loaded, 1);
  EXPECT_EQ(record.lastReplenishTime, 9.5f);
  EXPECT_EQ(record.nextReplenishTime, 14.5f);
}

}  // namespace
