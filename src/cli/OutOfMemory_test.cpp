// Running short of memory, under a limit on the address space (ulimit -v):
// NAME.json and NAME.html are streamed from the schedule's record, so a run
// that writes them needs no more than 16 MB beyond the run without them,
// where building the document whole took about 13 times its size; and
// wherever memory runs out, the run ends with status 1 and a message, never
// with an abort, and leaves no temporary file.
#include "testing/TestSupport.h"

namespace {

// A horizon of 20000 with 20001 jobs: NAME.json of about 5 MB.
const char* kLongSet = "periodic 1 0.5 0 0 255\nperiodic 20000 1 255 0 0\n";
const long long kMiB = 1024;  // ulimit -v counts KiB

// Runs plenvar -n --no-bmp with the options on set.in, its address space
// limited to limitKiB.
ProgramRun runUnderLimit(long long limitKiB, const std::string& options) {
  std::string command = "ulimit -v " + std::to_string(limitKiB) + " && env -u DISPLAY '" +
                        std::string(PLENVAR_BINARY) + "' -n --no-bmp " + options +
                        " set >.stdout 2>.stderr </dev/null";
  return collectRun(std::system(command.c_str()));
}

// The least limit, to the MiB, under which the run with these options
// succeeds; the search assumes that more memory never hurts.
long long leastLimit(const std::string& options) {
  long long low = 4 * kMiB;      // fails: too little to even load the libraries
  long long high = 512 * kMiB;   // succeeds
  while (high - low > kMiB) {
    long long middle = (low + high) / 2;
    (runUnderLimit(middle, options).status == 0 ? high : low) = middle;
  }
  return high;
}

TEST(OutOfMemory, StreamedOutputsNeedLittleAndAShortageEndsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than these limits";
#endif
  ScratchDirectory scratch;
  writeFile("set.in", kLongSet);
  long long plain = leastLimit("");
  ASSERT_LT(plain, 512 * kMiB);
  for (long long limit = plain - 4 * kMiB; limit <= plain + 16 * kMiB; limit += 4 * kMiB) {
    SCOPED_TRACE("limit " + std::to_string(limit) + " KiB, the run without them needing " + std::to_string(plain));
    std::remove("set.json");
    std::remove("set.html");
    ProgramRun run = runUnderLimit(limit, "--json --html");
    // Too little for the dynamic loader: plenvar never started.
    if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_FALSE(temporaryFilesLeft());
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
    if (limit >= plain + 16 * kMiB) {
      EXPECT_EQ(run.status, 0) << run.err;
    }
    if (run.status == 0) {
      EXPECT_TRUE(fileExists("set.json"));
      EXPECT_TRUE(fileExists("set.html"));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.err.find("out of memory") != std::string::npos ||
                  run.err.find("Cannot allocate memory") != std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
