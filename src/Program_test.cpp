// Whole-program tests: every tests/cases/NAME.in is run through the real
// binary, without a display, and what it prints and writes is compared byte
// for byte with the files beside it:
//   NAME.stdout  standard output (required)
//   NAME.out     the report it must write; without it, no NAME.out may appear
//   NAME.stderr  standard error; without it, only the no-window line
//   NAME.status  the exit status; without it, 0
#include <dirent.h>

#include <algorithm>

#include "TestSupport.h"

namespace {

const std::string kCases = std::string(PLENVAR_SOURCE_DIR) + "/tests/cases/";
const char* kNoWindow = "plenvar: cannot open the window (no display); going on without it\n";

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  if (DIR* directory = opendir(kCases.c_str())) {
    while (dirent* entry = readdir(directory)) {
      std::string file = entry->d_name;
      if (file.size() > 3 && file.compare(file.size() - 3, 3, ".in") == 0) names.push_back(file.substr(0, file.size() - 3));
    }
    closedir(directory);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string expected(const std::string& name, const std::string& extension, const std::string& otherwise) {
  std::string path = kCases + name + extension;
  return fileExists(path) ? readFile(path) : otherwise;
}

class ProgramCase : public testing::TestWithParam<std::string> {};

TEST_P(ProgramCase, MatchesExpectedOutput) {
  const std::string name = GetParam();
  ScratchDirectory scratch;
  writeFile(name + ".in", readFile(kCases + name + ".in"));
  ProgramRun run = runPlenvar({name});
  EXPECT_EQ(run.out, readFile(kCases + name + ".stdout"));
  EXPECT_EQ(run.err, expected(name, ".stderr", kNoWindow));
  EXPECT_EQ(run.status, std::stoi(expected(name, ".status", "0")));
  if (fileExists(kCases + name + ".out")) {
    EXPECT_EQ(readFile(name + ".out"), readFile(kCases + name + ".out"));
    EXPECT_TRUE(fileExists(name + ".bmp"));
  } else {
    EXPECT_FALSE(fileExists(name + ".out"));
    EXPECT_FALSE(fileExists(name + ".bmp"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
