// Every output a run asks for is tried, whatever became of the others: one
// that cannot be written is reported on standard error and the rest are
// still written; and a task-set name that is not UTF-8 stops none of them.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "testing/TestSupport.h"

namespace {

const std::vector<std::string> kExtensions = {"bmp", "out", "json", "png", "html"};

bool regularFileExists(const std::string& path) {
  struct stat file;
  return stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
}

// A directory stands where one output would go.
TEST(EveryOutput, IsTriedWhenAnotherFails) {
  for (const std::string& failing : kExtensions) {
    SCOPED_TRACE(failing);
    ScratchDirectory scratch;
    writeFile("set.in", "pooling_server 5 1 0 0 255\naperiodic 1 1 0 0 200\nperiodic 10 2 0 160 0\n");
    ASSERT_EQ(mkdir(("set." + failing).c_str(), 0755), 0);
    ProgramRun run = runPlenvar({"-n", "--json", "--png", "--html", "set"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("set." + failing), std::string::npos) << run.err;
    for (const std::string& other : kExtensions) {
      if (other == failing) continue;
      EXPECT_TRUE(regularFileExists("set." + other)) << other;
    }
  }
}

// Each byte that is not UTF-8 becomes U+FFFD in NAME.json and in the page.
TEST(EveryOutput, AreWrittenForANameThatIsNotUtf8) {
  ScratchDirectory scratch;
  const std::string name = "ab\xff";
  writeFile(name + ".in", "periodic 5 1 0 0 0\n");
  ProgramRun run = runPlenvar({"-n", "--json", "--png", "--html", name});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& extension : kExtensions) EXPECT_TRUE(regularFileExists(name + "." + extension)) << extension;
  EXPECT_EQ(nlohmann::json::parse(readFile(name + ".json"))["taskSet"], "ab\xEF\xBF\xBD");
  EXPECT_NE(readFile(name + ".html").find("\"taskSet\":\"ab\xEF\xBF\xBD\""), std::string::npos);
}

}  // namespace
