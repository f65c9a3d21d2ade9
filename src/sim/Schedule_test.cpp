// The record the tick loop keeps, on small task sets whose ticks are worked
// out by hand from the drifting clock: tick n runs at clock c(n), and a whole
// unit u begins in the tick whose index (c x 10, truncated) is 10u, which is
// tick 10u early on but tick 10u + 1 from about 5.0 (c(50) = 4.9999976 has
// index 49).
#include "testing/TestSupport.h"

namespace {

float clockAt(long long tick) {
  float clock = 0.0f;
  for (long long i = 0; i < tick; ++i) clock = Clock::afterTick(clock);
  return clock;
}

std::unique_ptr<LoadedSet> simulated(const std::string& records) {
  auto loaded = loadTaskSet("set", records);
  testing::internal::CaptureStderr();
  simulate(*loaded);
  testing::internal::GetCapturedStderr();
  return loaded;
}

using Outcome = Schedule::Outcome;

struct ExpectedJob {
  long long releaseTick;
  long long finishTick;    // -1: not met
  long long deadlineTick;  // -1: not missed
  Outcome outcome;
  bool metAtRelease = false;  // computation 0: finish is the release itself
};

void expectJob(const Schedule::Job& job, const ExpectedJob& expected) {
  EXPECT_EQ(job.releaseTick, expected.releaseTick);
  EXPECT_EQ(job.release, clockAt(expected.releaseTick));
  EXPECT_EQ(job.outcome, expected.outcome);
  EXPECT_EQ(job.deadlineTick, expected.deadlineTick);
  if (expected.outcome == Outcome::kMet) {
    EXPECT_EQ(job.finishTick, expected.finishTick);
    float finish = expected.metAtRelease ? clockAt(expected.releaseTick) : clockAt(expected.finishTick + 1);
    EXPECT_EQ(job.finish, finish);
  }
  if (expected.outcome == Outcome::kMissed) {
    EXPECT_EQ(job.deadline, clockAt(expected.deadlineTick));
  }
}

struct JobCase {
  const char* what;
  const char* records;
  std::size_t task;                    // position in priority order
  std::vector<ExpectedJob> firstJobs;  // the first jobs of that task
  std::size_t jobs;                    // how many it has in all
};

TEST(ScheduleJobs, FollowTheSimulation) {
  const JobCase cases[] = {
      // T1 runs ticks 0-9 (ten steps of 0.1 make 1.0000001), T2 10-29, T3 30-49.
      // Unit 5 begins in tick 51, unit 8 in tick 81.
      {"(5, 1) first", "periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n", 0,
       {{0, 9, -1, Outcome::kMet}, {51, 60, -1, Outcome::kMet}, {100, 109, -1, Outcome::kMet}}, 20},
      {"(8, 2) behind it", "periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n", 1,
       {{0, 29, -1, Outcome::kMet}, {81, 110, -1, Outcome::kMet}}, 13},
      {"(10, 2) last", "periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n", 2,
       {{0, 49, -1, Outcome::kMet}, {100, 130, -1, Outcome::kMet}}, 10},
      // T(4, 2) runs 0-19 and 41-60; T(6, 3) gets ticks 20-40, 2.1 of its 3,
      // when unit 6 begins in tick 61: missed. The next job gets 61-80 and
      // 101-111 (31 steps reach 3) and is met; every other job misses.
      {"(6, 3) under (4, 2)", "periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n", 1,
       {{0, -1, 61, Outcome::kMissed}, {61, 111, -1, Outcome::kMet}, {120, -1, 180, Outcome::kMissed}}, 17},
      // Nothing to do: met in the tick that releases it.
      {"computation 0", "periodic 5 0 0 0 0\nperiodic 7 1 0 0 0\n", 0,
       {{0, 0, -1, Outcome::kMet, true}, {51, 51, -1, Outcome::kMet, true}}, 20},
      // Index 18310 (unit 1831) comes in ticks 18313 and 18314: the job that
      // tick 18313 released starts over in 18314 and needs ten more ticks.
      {"a repeated tick index", "periodic 2 0.5 0 0 0\nperiodic 1831 1 0 0 0\n", 1,
       {{0, 14, -1, Outcome::kMet}, {18313, 18323, -1, Outcome::kMet}}, 2},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    auto loaded = simulated(c.records);
    const std::vector<Schedule::Job>& jobs = loaded->simulator.schedule.tasks[c.task].jobs;
    ASSERT_EQ(jobs.size(), c.jobs);
    for (std::size_t j = 0; j < c.firstJobs.size(); ++j) {
      SCOPED_TRACE("job " + std::to_string(j));
      expectJob(jobs[j], c.firstJobs[j]);
    }
  }
}

TEST(ScheduleJobs, RepeatedIndexStartsTheSameJobOver) {
  ScratchDirectory scratch;
  auto loaded = simulated("periodic 2 0.5 0 0 0\nperiodic 1831 1 0 0 0\n");
  const Schedule::Job& job = loaded->simulator.schedule.tasks[1].jobs[1];
  EXPECT_EQ(job.startTick, 18314);
  // It ran without a break through both ticks of index 18310.
  const Schedule::Run& run = loaded->simulator.schedule.tasks[1].runs.back();
  EXPECT_EQ(run.startTick, 18313);
  EXPECT_EQ(run.endTick, 18324);
}

// T(101, 90) under T(3, 1) never gets its 90 units: two jobs missed at the
// next release, and the third, released at unit 202 in tick 2020, missed at
// its deadline, the horizon of 303, as the release due in tick 3030 would
// have found. With a horizon of 100 (the shortest) and a hyperperiod of 45,
// T(45, 44)'s job released at 90 has its deadline beyond the horizon: open.
TEST(ScheduleJobs, UnfinishedAtTheHorizon) {
  ScratchDirectory scratch;
  auto loaded = simulated("periodic 3 1 0 0 0\nperiodic 101 90 0 0 0\n");
  const std::vector<Schedule::Job>& jobs = loaded->simulator.schedule.tasks[1].jobs;
  ASSERT_EQ(jobs.size(), 3u);
  expectJob(jobs[0], {0, -1, 1011, Outcome::kMissed});
  expectJob(jobs[1], {1011, -1, 2020, Outcome::kMissed});
  expectJob(jobs[2], {2020, -1, 3030, Outcome::kMissed});
  EXPECT_EQ(loaded->simulator.schedule.tick, 3030);

  auto cut = simulated("periodic 3 1 0 0 0\nperiodic 45 44 0 0 0\n");
  const std::vector<Schedule::Job>& cutJobs = cut->simulator.schedule.tasks[1].jobs;
  ASSERT_EQ(cutJobs.size(), 3u);
  EXPECT_EQ(cutJobs[1].outcome, Outcome::kMissed);
  EXPECT_EQ(Clock::tickIndex(cutJobs[2].release), 900);
  EXPECT_EQ(cutJobs[2].outcome, Outcome::kOpen);
  EXPECT_EQ(cutJobs[2].deadlineTick, -1);
}

// Runs are maximal: T(8, 2) of the three-task set runs 10-29, then from tick
// 81 until T(5, 1) takes ticks 100-109, then finishes in tick 110.
TEST(ScheduleRuns, StopWhereTheTaskIsPreempted) {
  ScratchDirectory scratch;
  auto loaded = simulated("periodic 5 1 0 0 0\nperiodic 8 2 0 0 0\nperiodic 10 2 0 0 0\n");
  const std::vector<Schedule::Run>& runs = loaded->simulator.schedule.tasks[1].runs;
  ASSERT_GE(runs.size(), 3u);
  const long long expected[][2] = {{10, 30}, {81, 100}, {110, 111}};
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(runs[r].startTick, expected[r][0]) << "run " << r;
    EXPECT_EQ(runs[r].endTick, expected[r][1]) << "run " << r;
    EXPECT_EQ(runs[r].start, clockAt(expected[r][0]));
    EXPECT_EQ(runs[r].end, clockAt(expected[r][1]));
    EXPECT_EQ(runs[r].request, -1);
  }
}

// The polling example: the server serves request 0 in ticks 0-4, request 1
// from the refill at unit 5 (tick 51), request 2 over two periods.
TEST(ScheduleRuns, OfAServerNameTheRequest) {
  ScratchDirectory scratch;
  auto loaded = simulated(readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/polling.in"));
  const std::vector<Schedule::Run>& runs = loaded->simulator.schedule.tasks[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  const long long expected[][3] = {{0, 5, 0}, {51, 56, 1}, {100, 110, 2}, {150, 155, 2}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(runs[r].startTick, expected[r][0]) << "run " << r;
    EXPECT_EQ(runs[r].endTick, expected[r][1]) << "run " << r;
    EXPECT_EQ(runs[r].request, expected[r][2]) << "run " << r;
  }
}

// The polling server's budget: 0.9 less one tick of service after tick 0,
// down a tick at a time, thrown away when request 0 is done in tick 4, and
// back at the refill of tick 51 less that tick's service.
TEST(ScheduleBudget, StepsWhereTheLevelChanges) {
  ScratchDirectory scratch;
  auto loaded = simulated(readFile(std::string(PLENVAR_SOURCE_DIR) + "/examples/polling.in"));
  const std::vector<Schedule::BudgetStep>& steps = loaded->simulator.schedule.budgetSteps[0];
  ASSERT_GE(steps.size(), 6u);
  const long long ticks[] = {0, 1, 2, 3, 4, 51};
  double level = 0.9;
  for (int s = 0; s < 4; ++s) {
    level = level - 0.1;
    EXPECT_EQ(steps[s].tick, ticks[s]);
    EXPECT_EQ(steps[s].level, level) << "step " << s;
  }
  EXPECT_EQ(steps[4].tick, 4);
  EXPECT_EQ(steps[4].level, 0.0);
  EXPECT_EQ(steps[5].tick, 51);
  EXPECT_EQ(steps[5].level, 0.9 - 0.1);
  for (std::size_t s = 1; s < steps.size(); ++s) EXPECT_NE(steps[s].level, steps[s - 1].level) << "step " << s;
}

}  // namespace

// The jobs of a horizon are counted before simulating, so that a record that
// cannot be held is refused with the limit named, instead of failing midway.
TEST(ScheduleSize, JobsOfTheHorizonAgainstTheMemoryLimit) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("size", "periodic 4 1 0 0 0\nperiodic 5 1 0 0 0\ndeferrable_server 10 1 0 0 0\n");
  long long jobs = (100 / 4 + 1) + (100 / 5 + 1);  // the horizon is 100; a server has no jobs
  EXPECT_EQ(Schedule::leastBytes(loaded->taskSet), jobs * static_cast<long long>(sizeof(Schedule::Job)));

  EXPECT_EQ(Schedule::sizeProblem(100, 4096, 4096, "ulimit"), "");
  EXPECT_EQ(Schedule::sizeProblem(214748364, 13743895360, 12000000000, "half of this machine's memory"),
            "horizon 214748364 makes the schedule's record of jobs at least 13743895360 bytes, more than the limit "
            "of 12000000000 bytes (half of this machine's memory)");
}
