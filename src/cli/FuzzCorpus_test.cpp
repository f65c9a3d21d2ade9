// Replays every input of the kept fuzz corpus (tests/fuzz-corpus/): the seed
// task sets and one small fixture for each fault that fuzzing found. Each
// must run, or be refused with a message, without breaking an invariant; the
// sanitizer build turns any memory or undefined-behaviour fault into a
// failure as well.
#include <dirent.h>

#include <algorithm>

#include "FuzzHarness.h"
#include "testing/TestSupport.h"

namespace {

const std::string kCorpus = std::string(PLENVAR_SOURCE_DIR) + "/tests/fuzz-corpus/";

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  if (DIR* directory = opendir(kCorpus.c_str())) {
    while (dirent* entry = readdir(directory)) {
      if (entry->d_name[0] != '.') files.push_back(entry->d_name);
    }
    closedir(directory);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzCorpus, EveryKeptInputRunsOrIsRefused) {
  std::vector<std::string> files = corpusFiles();
  ASSERT_FALSE(files.empty()) << "no input in " << kCorpus;
  ScratchDirectory scratch;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string bytes = readFile(kCorpus + file);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(runTaskSetBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), scratch.path));
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
