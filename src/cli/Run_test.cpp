// Running what the command line asked for: where a task set is read and its
// files written, which status wins, a standard output that cannot be written,
// and numbers that read and print the same in a decimal-comma locale.
#include "cli/Run.h"

#include <sys/stat.h>

#include "testing/TestSupport.h"

namespace {

struct PathCase {
  const char* taskSet;
  const char* outputDir;
  const char* input;
  const char* outputBase;
};

// In a directory that holds easy.txt, sets/easy, .hidden, both and both.in,
// and the directory folder.
TEST(TaskSetPaths, InputAndOutputsFollowTheArgument) {
  ScratchDirectory scratch;
  for (const char* file : {"easy.txt", "both", "both.in", ".hidden"}) writeFile(file, "");
  ASSERT_EQ(mkdir("sets", 0755), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  writeFile("sets/easy", "");
  const std::vector<PathCase> cases = {
      {"x", "", "x.in", "x"},
      {"x.in", "", "x.in", "x"},
      {"dir/x", "", "dir/x.in", "dir/x"},
      {"/long/path/x.in", "", "/long/path/x.in", "/long/path/x"},
      {"x.in.in", "", "x.in.in", "x.in"},
      {"x.inx", "", "x.inx.in", "x.inx"},
      {"/long/path/x.in", "out", "/long/path/x.in", "out/x"},
      {"x", "out/", "x.in", "out/x"},
      {"x", "out//", "x.in", "out/x"},
      {"dir/x", "/", "dir/x.in", "/x"},
      {"easy.txt", "", "easy.txt", "easy"},
      {"easy.txt", "out", "easy.txt", "out/easy"},
      {"sets/easy", "", "sets/easy", "sets/easy"},
      {".hidden", "", ".hidden", ".hidden"},
      {"both", "", "both.in", "both"},
      {"folder", "", "folder.in", "folder"},
      {"missing.txt", "", "missing.txt.in", "missing.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.taskSet) + " -o '" + c.outputDir + "'");
    TaskSetPaths paths = taskSetPaths(c.taskSet, c.outputDir);
    EXPECT_EQ(paths.input, c.input);
    EXPECT_EQ(paths.outputBase, c.outputBase);
  }
}

struct ClashCase {
  const char* what;
  std::vector<std::string> taskSets;
  bool bmp;  // NAME.bmp is written too
  std::string problem;
};

// In a directory that holds x.bmp and x.out as task sets of their own.
TEST(OutputClash, NamesBothTaskSetsAndTheFile) {
  ScratchDirectory scratch;
  writeFile("x.bmp", "");
  writeFile("x.out", "");
  const std::string apart = "; expected outputs apart from every task-set file";
  const std::string own = "; expected each task set to write files of its own";
  const ClashCase cases[] = {
      {"two sets apart", {"a", "b"}, true, ""},
      {"NAME and NAME.in", {"a", "a.in"}, true, "task sets 'a' and 'a.in' would both write a.bmp" + own},
      {"the reports alone", {"a", "a.in"}, false, "task sets 'a' and 'a.in' would both write a.out" + own},
      {"a set that is its own report", {"x.out"}, true, "task set 'x.out' would write x.out over itself" + apart},
      {"a set that is another's image", {"x", "x.bmp"}, true,
       "task set 'x' would write x.bmp over task set 'x.bmp'" + apart},
      {"without the image, the reports", {"x", "x.bmp"}, false,
       "task sets 'x' and 'x.bmp' would both write x.out" + own},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TaskSetPaths> paths;
    for (const std::string& taskSet : c.taskSets) paths.push_back(taskSetPaths(taskSet, ""));
    Outputs outputs;
    outputs.bmp = c.bmp;
    EXPECT_EQ(outputClash(c.taskSets, paths, outputs), c.problem);
  }
}

// A missed deadline (3) shows only when nothing failed: an error (1, 2) or a
// stop signal (128 + signal) wins over it, whichever comes first.
TEST(WorstStatus, AMissRanksBelowEveryFailure) {
  const struct {
    int one, other, worst;
  } cases[] = {
      {0, 0, 0}, {0, 3, 3}, {3, 0, 3}, {3, 3, 3}, {3, 1, 1}, {1, 3, 1},
      {2, 3, 2}, {3, 130, 130}, {143, 3, 143}, {1, 130, 130}, {130, 1, 130}, {0, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(worstStatus(c.one, c.other), c.worst) << c.one << " and " << c.other;
  }
}

const std::string kPolling = std::string(PLENVAR_SOURCE_DIR) + "/examples/polling.in";

// The files are still written; only the lost standard output fails the run.
TEST(StandardOutput, FullDeviceGivesStatusOneAndAMessage) {
  ScratchDirectory scratch;
  writeFile("polling.in", readFile(kPolling));
  int status = std::system(("env -u DISPLAY '" + std::string(PLENVAR_BINARY) +
                            "' -n polling >/dev/full 2>stderr.txt </dev/null")
                               .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile("stderr.txt"), "plenvar: cannot write standard output: No space left on device\n");
  EXPECT_TRUE(fileExists("polling.bmp"));
  EXPECT_TRUE(fileExists("polling.out"));
}

// A lost standard output is an error, and an error wins over a miss.
TEST(StandardOutput, FullDeviceWinsOverAMiss) {
  ScratchDirectory scratch;
  writeFile("misses.in", "periodic 4 2 0 0 0\nperiodic 6 3 0 0 0\n");
  int status = std::system(("'" + std::string(PLENVAR_BINARY) + "' -n -q --fail-on-miss misses >/dev/full 2>/dev/null")
                               .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(StandardOutput, FullDeviceFailsHelpToo) {
  int status = std::system(("'" + std::string(PLENVAR_BINARY) + "' --help >/dev/full 2>/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// polling.in has 0.5 and 1.5 in it, which a decimal-comma locale would refuse.
TEST(Locale, DecimalCommaLocaleChangesNoByte) {
  ScratchDirectory scratch;
  if (std::system("localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 (scripts/setup installs locales)";
  }
  writeFile("polling.in", readFile(kPolling));
  ProgramRun plain = runPlenvar({"-n", "polling"}, "LC_ALL=C");
  std::string image = readFile("polling.bmp");
  std::string report = readFile("polling.out");
  ProgramRun german = runPlenvar({"-n", "polling"}, "'LOCPATH=" + scratch.path + "' LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(german.status, 0) << german.err;
  EXPECT_EQ(german.err, "");
  EXPECT_EQ(german.out, plain.out);
  EXPECT_EQ(readFile("polling.out"), report);
  EXPECT_EQ(readFile("polling.bmp"), image);
}

}  // namespace
