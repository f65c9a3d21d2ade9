// The drifting clock's reach: the horizon it can end, and the refusal of a
// longer one, which would otherwise simulate forever.
#include "testing/TestSupport.h"

namespace {

TEST(DriftingClock, StopsAdvancingAtItsReach) {
  Time clock = 0.0;
  long long ticks = 0;
  for (Time next = Clock::afterTick(clock); next != clock; next = Clock::afterTick(clock)) {
    clock = next;
    ++ticks;
  }
  EXPECT_EQ(clock, static_cast<double>(Clock::kDriftingReach));
  EXPECT_EQ(ticks, 18073720);
}

// The record keeps ticks and gives back their clocks from Clock::atTick:
// the clock of every tick up to the reach, and the reach after it.
TEST(DriftingClock, AtTickGivesTheClockOfEveryTick) {
  Time clock = 0.0;
  long long tick = 0;
  long long wrong = 0;
  for (; clock < Clock::kDriftingReach; clock = Clock::afterTick(clock), ++tick) {
    if (Clock::atTick(tick) != clock && wrong++ == 0) ADD_FAILURE() << "tick " << tick << " runs at " << clock;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Clock::atTick(tick), clock);
  EXPECT_EQ(Clock::atTick(tick + 1000), clock);
}

// A run without a chart has no chart limit to stop it first.
TEST(DriftingClock, RefusesAHorizonBeyondItsReach) {
  ScratchDirectory scratch;
  writeFile("beyond.in", "periodic 2097152 1 0 0 0\nperiodic 3 1 0 0 0\n");
  std::string message;
  try {
    Simulator::checkClockReach(TaskSetReader::read("beyond.in", Transcript(true)));
  } catch (const std::runtime_error& error) {
    message = error.what();
  }
  EXPECT_EQ(message,
            "beyond.in: horizon 6291456 is beyond 2097152, where the single-precision clock stops advancing; "
            "expected at most 2097152 time units, or --exact-clock");
}

}  // namespace
