// The blocking bounds of each protocol on small sets worked by hand, with
// the working printed; the response-time test with blocking; and Baker's
// test at its edge, where the sum is exactly 1.
#include <gtest/gtest.h>

#include "analysis/Blocking.h"
#include "base/Transcript.h"
#include "input/TaskSetReader.h"
#include "testing/TestSupport.h"

namespace {

TaskSet readSet(const std::string& text, Protocol protocol, Policy policy = Policy::kRm) {
  Transcript silent(true);
  TaskSet set = TaskSetReader::readText("set.in", text, silent, policy);
  set.protocol = protocol;
  return set;
}

// H (20) locks A and B; M (30) locks B for 3; L (40) locks A for 4 and B
// for 1. pip: over tasks M's 3 + L's 4 = 7, over resources A's 4 + B's 3 =
// 7; pcp and srp: L's 4 alone; none: no bound for H, which shares them.
// M can be blocked by L's sections on A (ceiling H) and B (ceiling H): pip
// over tasks 4, over resources 4 + 1 = 5, so 4.
const char* kThree =
    "periodic 20 3 0 0 0\nsection 0 1 0 0 0 resource=A\nsection 1 1 0 0 0 resource=B\n"
    "periodic 30 4 0 0 0\nsection 0 3 0 0 0 resource=B\n"
    "periodic 40 6 0 0 0\nsection 0 4 0 0 0 resource=A\nsection 4 1 0 0 0 resource=B\n";

TEST(Blocking, BoundsOfEachProtocol) {
  ExactClockScope exact;
  const struct {
    Protocol protocol;
    std::vector<int> ticks;
    std::string highWorking;
  } cases[] = {
      {Protocol::kPip, {70, 40, 0},
       "7.0 = min(over tasks T2 on B 3.0 + T3 on A 4.0 = 7.0; over resources T2 on B 3.0 + T3 on A 4.0 = 7.0)"},
      {Protocol::kPcp, {40, 40, 0}, "4.0, the longest single section that can block it: T3 on A 4.0"},
      {Protocol::kSrp, {40, 40, 0}, "4.0, the longest single section that can block it: T3 on A 4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(protocolName(c.protocol));
    std::vector<BlockingBound> bounds = blockingBounds(readSet(kThree, c.protocol));
    ASSERT_EQ(bounds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(bounds[i].bounded);
      EXPECT_EQ(bounds[i].ticks, c.ticks[i]) << i;
    }
    EXPECT_EQ(bounds[0].working, c.highWorking);
  }
  std::vector<BlockingBound> none = blockingBounds(readSet(kThree, Protocol::kNone));
  EXPECT_FALSE(none[0].bounded);
  EXPECT_EQ(none[0].working, "no bound: without a protocol, a lower task holding a resource it locks (T2 on B 3.0) "
                             "can be preempted by any task of middle priority");
  EXPECT_FALSE(none[1].bounded);
  EXPECT_TRUE(none[2].bounded);
}

// Nested sections under pip give no bound where they can block; the same
// sets under pcp take the longest section, the outer one.
TEST(Blocking, NestedSectionsHaveNoBoundUnderPip) {
  ExactClockScope exact;
  const std::string text = "periodic 20 4 0 0 0\nsection 0 3 0 0 0 resource=A\nsection 1 1 0 0 0 resource=B\n"
                           "periodic 30 5 0 0 0\nsection 0 4 0 0 0 resource=B\nsection 1 2 0 0 0 resource=A\n";
  std::vector<BlockingBound> pip = blockingBounds(readSet(text, Protocol::kPip));
  EXPECT_FALSE(pip[0].bounded);
  EXPECT_EQ(pip[0].working, "no bound: under pip nested sections can chain waits and deadlock");
  EXPECT_TRUE(pip[1].bounded);
  std::vector<BlockingBound> pcp = blockingBounds(readSet(text, Protocol::kPcp));
  EXPECT_EQ(pcp[0].ticks, 40);
}

// w = C + B + interference, exactly: H (5, 1) and L (10, 2) with B = 2 for
// H gives w = 3; with B = 4.5 it passes the deadline 5.
TEST(Blocking, ResponseTimeAddsTheBlocking) {
  PeriodsAndComputations tasks{{5, 1.0f}, {10, 2.0f}};
  JitteredResponse within = responseTimeWithBlocking(tasks, 0, 2000000, 5);
  EXPECT_TRUE(within.meetsDeadline);
  EXPECT_EQ(within.time, 3.0);
  EXPECT_FALSE(responseTimeWithBlocking(tasks, 0, 4500000, 5).meetsDeadline);
  JitteredResponse low = responseTimeWithBlocking(tasks, 1, 0, 10);
  EXPECT_EQ(low.time, 3.0);
}

// Baker's test: 1/4 + 2/6 + B/6 <= 1 holds for B up to 2.5 exactly (a
// tenth of a tick more fails), and only tasks whose deadline is at most
// the task's own count.
TEST(Blocking, BakersTestIsExactAtItsEdge) {
  PeriodsAndComputations tasks{{4, 1.0f}, {6, 2.0f}, {12, 9.0f}};
  std::vector<int> deadlines{4, 6, 12};
  EXPECT_TRUE(bakerAccepts(tasks, deadlines, 1, 2500000));
  EXPECT_FALSE(bakerAccepts(tasks, deadlines, 1, 2500001));
  EXPECT_TRUE(bakerAccepts(tasks, deadlines, 0, 3000000));
  EXPECT_FALSE(bakerAccepts(tasks, deadlines, 2, 0));
}

}  // namespace
