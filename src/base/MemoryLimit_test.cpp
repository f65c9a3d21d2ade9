// The memory limit the chart is checked against is the lowest of half of
// physical memory, the address space left under ulimit -v and the control
// group's limit; a chart too large for it is refused before the simulation.
#include "base/MemoryLimit.h"

#include "testing/TestSupport.h"

namespace {

struct LimitCase {
  const char* what;
  long long physical;
  // The RLIMIT_AS value as given, before what is already mapped is taken off.
  long long addressSpace;  // RLIMIT_AS, or kNone
  long long used;          // address space mapped already
  long long cgroup;        // the control groups' tightest limit, or kNone
  long long bytes;
  // The wording expected for whichever limit is lowest; the program's refusal quotes it in
  // parentheses after the byte count.
  std::string limit;
};

const long long kGiB = 1LL << 30;
const long long kNone = MemoryLimit::kNone;
const char* kHalf = "half of this machine's memory";
const char* kUlimit = "the address space left under ulimit -v";
const char* kCgroup = "the memory limit of this control group";

TEST(MemoryLimit, LowestOfTheLimits) {
  // Each row's winner can be checked by hand. "ulimit -v less what is mapped": 2 GiB minus GiB/4
  // leaves 1.75 GiB, below half of 8 GiB. "ulimit -v all used": 2 GiB mapped under a 1 GiB limit
  // gives 0, not a negative size. "all three, ulimit lowest": 3000 minus 1000 is 2000, below the
  // cgroup's 5000.
  const LimitCase cases[] = {
      {"no other limit", 8 * kGiB, kNone, kGiB, kNone, 4 * kGiB, kHalf},
      {"cgroup limit", 8 * kGiB, kNone, kGiB, kGiB, kGiB, kCgroup},
      {"cgroup limit above half", 8 * kGiB, kNone, kGiB, 6 * kGiB, 4 * kGiB, kHalf},
      {"ulimit -v less what is mapped", 8 * kGiB, 2 * kGiB, kGiB / 4, kNone, 2 * kGiB - kGiB / 4, kUlimit},
      {"ulimit -v all used", 8 * kGiB, kGiB, 2 * kGiB, kNone, 0, kUlimit},
      {"all three, the cgroup lowest", 8 * kGiB, 2 * kGiB, 0, 1000, 1000, kCgroup},
      {"all three, ulimit lowest", 8 * kGiB, 3000, 1000, 5000, 2000, kUlimit},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The inputs are passed in directly, so this test reads nothing from the running system.
    MemoryLimit limit = MemoryLimit::lowest(c.physical, c.addressSpace, c.used, c.cgroup);
    EXPECT_EQ(limit.bytes, c.bytes);
    EXPECT_EQ(limit.what, c.limit);
  }
}

// A system laid out under a scratch directory: proc/self/mountinfo and
// proc/self/cgroup as the kernel writes them, and limit files in the
// hierarchies' directories (FILE=TEXT, paths from the root).
struct CgroupCase {
  // The label shown by SCOPED_TRACE when a row fails.
  const char* what;
  std::string mountinfo;
  std::string cgroup;
  std::vector<std::pair<std::string, std::string>> files;
  // The tightest limit expected, or kNone where no limit applies.
  long long bytes;
};

// A single cgroup2 mount whose root is the hierarchy's root, so a path from proc/self/cgroup maps
// directly under /sys/fs/cgroup.
const char* kUnified = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
const char* kV1Memory =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// Only the entry with the memory controller counts; the cpu hierarchy's limit file of 10 in the v1
// case is expected to be ignored.
const char* kV1Cgroup = "4:memory:/jobs/42\n1:cpu:/\n0::/\n";
// The value the v1 case calls unlimited; it lies above the job's 2 GiB, so the job's limit wins.
const std::string kV1Unlimited = "9223372036854771712\n";

TEST(MemoryLimit, TightestOnThePathOfEachHierarchy) {
  // Every limit file from the mounted root down the process's path is read, and the lowest wins.
  // For example, with the namespace mount at /docker/abc, the path /docker/abc/worker maps to
  // sys/fs/cgroup/worker, so min(3000, 5000) is 3000. A path that climbs out with ".." counts only
  // the top, giving 7000 rather than the 10 outside it. The mountinfo escape \040 stands for a
  // space.
  const CgroupCase cases[] = {
      {"v2: the scope's own limit", kUnified, "0::/user.slice/user-1000.slice/session-3.scope\n",
       {{"sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "8589934592\n"},
        {"sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope/memory.max", "1073741824\n"}},
       kGiB},
      {"v2: a parent tighter than its child", kUnified, "0::/batch/job\n",
       {{"sys/fs/cgroup/batch/memory.max", "536870912\n"}, {"sys/fs/cgroup/batch/job/memory.max", "max\n"}},
       kGiB / 2},
      {"v2: no limit anywhere", kUnified, "0::/batch/job\n",
       {{"sys/fs/cgroup/batch/memory.max", "max\n"}, {"sys/fs/cgroup/batch/job/memory.max", "max\n"}}, kNone},
      {"v2: the process in the top group", kUnified, "0::/\n", {{"sys/fs/cgroup/memory.max", "4096\n"}}, 4096},
      {"v2: a group below the one a namespace mounted",
       "29 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/docker/abc/worker\n",
       {{"sys/fs/cgroup/memory.max", "3000\n"}, {"sys/fs/cgroup/worker/memory.max", "5000\n"}}, 3000},
      {"v2: a group outside the mounted one: the top only",
       "29 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/../other\n",
       {{"sys/fs/cgroup/memory.max", "7000\n"}, {"sys/fs/other/memory.max", "10\n"}}, 7000},
      {"v1: the job's limit below an unlimited top", kV1Memory, kV1Cgroup,
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/jobs/42/memory.limit_in_bytes", "2147483648\n"},
        {"sys/fs/cgroup/cpu/jobs/42/memory.limit_in_bytes", "10\n"}},
       2 * kGiB},
      {"v1 and v2 together: the tighter",
       std::string(kV1Memory) + "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
       "4:memory:/jobs/42\n0::/jobs/42\n",
       {{"sys/fs/cgroup/memory/jobs/42/memory.limit_in_bytes", "2147483648\n"},
        {"sys/fs/cgroup/unified/jobs/memory.max", "1073741824\n"}},
       kGiB},
      {"a mount point with a space", "29 23 0:26 / /sys/fs/cgroup\\040v2 rw - cgroup2 cgroup2 rw\n", "0::/a\n",
       {{"sys/fs/cgroup v2/a/memory.max", "123\n"}}, 123},
      {"unreadable limit text", kUnified, "0::/a\n", {{"sys/fs/cgroup/a/memory.max", "lots\n"}}, kNone},
      {"no memory hierarchy mounted", "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", kV1Cgroup,
       {{"sys/fs/cgroup/cpu/memory.limit_in_bytes", "10\n"}}, kNone},
      {"no proc", "", "", {{"sys/fs/cgroup/memory.max", "10\n"}}, kNone},
  };
  for (const CgroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The files below are written to relative paths but looked up under root.path, so this
    // directory must be the working directory while the row runs.
    ScratchDirectory root;
    std::system("mkdir -p proc/self");
    writeFile("proc/self/mountinfo", c.mountinfo);
    writeFile("proc/self/cgroup", c.cgroup);
    for (const auto& [path, text] : c.files) {
      // Quoted so that a directory name containing a space, as in "cgroup v2", is created as one
      // directory.
      std::system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str());
      writeFile(path, text);
    }
    EXPECT_EQ(MemoryLimit::cgroupLimit(root.path), c.bytes);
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
  // ulimit -v is counted in KB, so 250000 allows 256000000 bytes. That is already below the
  // 261024000 bytes of bitmaps, before anything mapped is taken off. exec makes the binary itself
  // run under the limit.
  std::string command = "bash -c 'ulimit -v 250000; exec env -u DISPLAY \"" + std::string(PLENVAR_BINARY) +
                        "\" set' >.stdout 2>.stderr </dev/null";
  int status = std::system(command.c_str());
  std::string out = readFile(".stdout");
  std::string err = readFile(".stderr");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  // Without this line on standard output, the refusal came before the simulation rather than after
  // it.
  EXPECT_EQ(out.find("Execution finished"), std::string::npos) << "refused only after the simulation";
  const std::string refusal = "set.in: horizon 100000 needs a chart of 1000000 x 130 pixels and 261024000 bytes of "
                              "bitmaps in all, more than the limit of ";
  // The refusal must begin right after the text of kNoWindow, so nothing else is printed ahead of
  // it.
  EXPECT_EQ(err.find(refusal), std::string(kNoWindow).size()) << err;
  EXPECT_NE(err.find(" bytes (the address space left under ulimit -v)\n"), std::string::npos) << err;
  // The old image is untouched and no report exists, so nothing was written after the refusal.
  EXPECT_EQ(readFile("set.bmp"), "old image\n");
  EXPECT_FALSE(fileExists("set.out"));
}

}  // namespace
