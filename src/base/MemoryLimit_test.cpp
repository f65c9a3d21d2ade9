// The memory limit the chart is checked against is the lowest of half of
// physical memory, the address space left under ulimit -v and the control
// group's limit; a chart too large for it is refused before the simulation.
#include "base/MemoryLimit.h"

#include "testing/TestSupport.h"

namespace {

struct LimitCase {
  const char* what;
  long long physical;
  long long addressSpace;  // RLIMIT_AS, or kNone
  long long used;          // address space mapped already
  std::string cgroupV2;
  std::string cgroupV1;
  long long bytes;
  std::string limit;
};

const long long kGiB = 1LL << 30;
const char* kHalf = "half of this machine's memory";
const char* kUlimit = "the address space left under ulimit -v";
const char* kCgroup = "the memory limit of this control group";

TEST(MemoryLimit, LowestOfTheLimits) {
  const LimitCase cases[] = {
      {"no other limit", 8 * kGiB, MemoryLimit::kNone, kGiB, "", "", 4 * kGiB, kHalf},
      {"cgroup v2 without a limit", 8 * kGiB, MemoryLimit::kNone, kGiB, "max\n", "", 4 * kGiB, kHalf},
      {"cgroup v2 limit", 8 * kGiB, MemoryLimit::kNone, kGiB, "1073741824\n", "", kGiB, kCgroup},
      {"cgroup v2 limit above half", 8 * kGiB, MemoryLimit::kNone, kGiB, "6442450944\n", "", 4 * kGiB, kHalf},
      {"cgroup v1 limit", 8 * kGiB, MemoryLimit::kNone, kGiB, "", "536870912\n", kGiB / 2, kCgroup},
      {"cgroup v1 without a limit", 8 * kGiB, MemoryLimit::kNone, kGiB, "", "9223372036854771712\n", 4 * kGiB, kHalf},
      {"unreadable cgroup text", 8 * kGiB, MemoryLimit::kNone, kGiB, "lots\n", "", 4 * kGiB, kHalf},
      {"ulimit -v less what is mapped", 8 * kGiB, 2 * kGiB, kGiB / 4, "", "", 2 * kGiB - kGiB / 4, kUlimit},
      {"ulimit -v all used", 8 * kGiB, kGiB, 2 * kGiB, "", "", 0, kUlimit},
      {"all three, the cgroup lowest", 8 * kGiB, 2 * kGiB, 0, "1000\n", "", 1000, kCgroup},
      {"all three, ulimit lowest", 8 * kGiB, 3000, 1000, "5000\n", "", 2000, kUlimit},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLimit limit = MemoryLimit::lowest(c.physical, c.addressSpace, c.used, c.cgroupV2, c.cgroupV1);
    EXPECT_EQ(limit.bytes, c.bytes);
    EXPECT_EQ(limit.what, c.limit);
  }
}

// Two tasks of period 100000: a chart of 260 MB, more than the address space
// left under ulimit -v 250000 (KB); the run is refused with the limit named
// before anything is simulated.
TEST(MemoryLimit, ProgramRefusesAChartAboveUlimitBeforeSimulating) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  ScratchDirectory scratch;
  writeFile("set.in", "periodic 100000 1 0 0 0\nperiodic 100000 1 0 0 0\n");
  writeFile("set.bmp", "old image\n");
  std::string command = "bash -c 'ulimit -v 250000; exec env -u DISPLAY \"" + std::string(PLENVAR_BINARY) +
                        "\" set' >.stdout 2>.stderr </dev/null";
  int status = std::system(command.c_str());
  std::string out = readFile(".stdout");
  std::string err = readFile(".stderr");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  EXPECT_EQ(out.find("Execution finished"), std::string::npos) << "refused only after the simulation";
  const std::string refusal = "set.in: horizon 100000 needs a chart of 1000000 x 130 pixels and 261024000 bytes of "
                              "bitmaps in all, more than the limit of ";
  EXPECT_EQ(err.find(refusal), std::string(kNoWindow).size()) << err;
  EXPECT_NE(err.find(" bytes (the address space left under ulimit -v)\n"), std::string::npos) << err;
  EXPECT_EQ(readFile("set.bmp"), "old image\n");
  EXPECT_FALSE(fileExists("set.out"));
}

}  // namespace
