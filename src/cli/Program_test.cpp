// Whole-program tests: every tests/cases/NAME.in, and every examples/NAME.in
// that has a NAME.stdout, is run through the real binary, without a display,
// and what it prints and writes is compared byte for byte with the files
// beside it:
//   NAME.stdout  standard output (required)
//   NAME.out     the report it must write; without it, no NAME.out may appear
//   NAME.stderr  standard error; without it, only the no-window line
//   NAME.status  the exit status; without it, 0
//   NAME.args    options given before NAME, one a line; without it, none
//   NAME.json    the schedule it must write (with --json in NAME.args)
#include <dirent.h>

#include <algorithm>

#include "testing/TestSupport.h"

namespace {


// A task set with its expected results: the directory it is in and its name.
struct Case {
  std::string directory;
  std::string name;
};

std::vector<Case> casesIn(const std::string& directory) {
  std::vector<Case> cases;
  std::string path = std::string(PLENVAR_SOURCE_DIR) + "/" + directory + "/";
  if (DIR* listing = opendir(path.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string file = entry->d_name;
      if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".in") != 0) continue;
      std::string name = file.substr(0, file.size() - 3);
      if (fileExists(path + name + ".stdout")) cases.push_back({path, name});
    }
    closedir(listing);
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

std::vector<Case> allCases() {
  std::vector<Case> cases = casesIn("tests/cases");
  std::vector<Case> examples = casesIn("examples");
  cases.insert(cases.end(), examples.begin(), examples.end());
  return cases;
}

std::string expected(const Case& c, const std::string& extension, const std::string& otherwise) {
  std::string path = c.directory + c.name + extension;
  return fileExists(path) ? readFile(path) : otherwise;
}

// The options of a case, one a line, from NAME.args when there is one.
std::vector<std::string> optionsOf(const Case& c) {
  std::vector<std::string> options;
  std::string text = expected(c, ".args", "");
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) options.push_back(text.substr(start, end - start));
  }
  return options;
}

class ProgramCase : public testing::TestWithParam<Case> {};

TEST_P(ProgramCase, MatchesExpectedOutput) {
  const Case& c = GetParam();
  const std::string& name = c.name;
  ScratchDirectory scratch;
  writeFile(name + ".in", readFile(c.directory + name + ".in"));
  std::vector<std::string> arguments = optionsOf(c);
  arguments.push_back(name);
  ProgramRun run = runPlenvar(arguments);
  EXPECT_EQ(run.out, readFile(c.directory + name + ".stdout"));
  EXPECT_EQ(run.err, expected(c, ".stderr", kNoWindow));
  EXPECT_EQ(run.status, std::stoi(expected(c, ".status", "0")));
  if (fileExists(c.directory + name + ".out")) {
    EXPECT_EQ(readFile(name + ".out"), readFile(c.directory + name + ".out"));
    EXPECT_TRUE(fileExists(name + ".bmp"));
  } else {
    EXPECT_FALSE(fileExists(name + ".out"));
    EXPECT_FALSE(fileExists(name + ".bmp"));
  }
  if (fileExists(c.directory + name + ".json")) {
    EXPECT_EQ(readFile(name + ".json"), readFile(c.directory + name + ".json"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCase, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
