// The tick loop runs about ten times per time unit for every task: it must
// not allocate. This test binary counts every operator new, and a whole
// simulation of a set with every kind of server and their requests must not
// add to the count. That includes the schedule record (jobs, runs, budget
// steps), whose room is reserved from the horizon and the periods before the
// first tick.
#include <atomic>
#include <cstdlib>
#include <new>

#include "testing/TestSupport.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

TEST(TickLoop, AllocatesNothing) {
  ScratchDirectory scratch;
  auto loaded = loadTaskSet("servers",
                              "pooling_server 4 1.5 0 0 255\naperiodic 1 1 0 0 255\naperiodic 9 0.5 0 0 255\n"
                              "periodic 5 1 255 0 0\n"
                              "simple_sporadic_server 8 1 0 0 200\naperiodic 3 0.5 0 0 200\naperiodic 21 4 0 0 200\n"
                              "deferrable_server 12 1.5 160 0 160\naperiodic 6 1 160 0 160\n"
                              "periodic 20 7 120 80 0\n");
  testing::internal::CaptureStdout();
  long before = allocations;
  while (loaded->simulator.currentTime < loaded->taskSet.horizonUnits) {
    loaded->simulator.beginTick();
    for (int i = 0; i < static_cast<int>(loaded->simulator.tasks.size()); ++i) loaded->simulator.stepTask(i);
    loaded->simulator.endTick();
  }
  long during = allocations - before;
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(during, 0);
  EXPECT_NE(printed.find("Start run A"), std::string::npos) << "the servers served nothing";
}

}  // namespace
