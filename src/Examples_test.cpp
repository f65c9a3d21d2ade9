// The example task sets in examples/, one per server kind: run through the
// real binary, each must print its NAME.stdout and write its NAME.out.
#include "TestSupport.h"

namespace {

const std::string kExamples = std::string(PLENVAR_SOURCE_DIR) + "/examples/";

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, PrintsAndWritesWhatIsExpected) {
  const std::string name = GetParam();
  ScratchDirectory scratch;
  writeFile(name + ".in", readFile(kExamples + name + ".in"));
  ProgramRun run = runPlenvar({name});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, readFile(kExamples + name + ".stdout"));
  EXPECT_EQ(readFile(name + ".out"), readFile(kExamples + name + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Servers, Example, testing::Values("sporadic", "deferrable", "polling"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
