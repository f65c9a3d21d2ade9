// NAME.bmp and NAME.out: the image is the chart on white in a 24-bit BMP, the
// report holds tasks, requests and the analysis byte for byte, and a file that
// was not written is never announced as written.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "report/ReportFiles.h"
#include "testing/ImageSupport.h"
#include "testing/TestSupport.h"

namespace {

const std::string kCases = std::string(PLENVAR_SOURCE_DIR) + "/tests/cases/";

bool isFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

class OutputFilesTest : public testing::Test {
 protected:
  ScratchDirectory scratch;
};

TEST_F(OutputFilesTest, ImageIsTheChartOnWhite) {
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("image",
                                                   "periodic 5 1 255 0 0\n"
                                                   "pooling_server 10 2 0 0 255\n"
                                                   "aperiodic 3 1 0 255 0\n");
  std::unique_ptr<Chart> picture = simulateAndDraw(*loaded);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(picture->writeBmp("image.bmp"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writting image.bmp...\n");

  BmpImage image = readBmp("image.bmp");
  BITMAP* chart = picture->bitmap.get();
  ASSERT_EQ(image.width, 1000);
  ASSERT_EQ(image.height, 50 * 2 + 70 + 30);
  const Rgb white = {255, 255, 255};
  int drawn = 0;
  for (int x = 0; x < chart->w; ++x) {
    for (int y = 0; y < chart->h; ++y) {
      Rgb pixel = pixelAt(chart, x, y);
      Rgb expected = pixel == magenta() ? white : pixel;
      ASSERT_EQ(image.at(x, y), expected) << "at (" << x << ", " << y << ")";
      if (expected != white) ++drawn;
    }
  }
  EXPECT_GT(drawn, 10000);  // rows, grid and axis, not a blank page
  EXPECT_EQ(image.at(5, 44), (Rgb{255, 0, 0}));  // full channels come out exactly
  EXPECT_FALSE(temporaryFilesLeft());
}

// Priorities count from 1, requests follow their task in arrival order with a
// tab, each value with one decimal; then the analysis text. An older, longer
// report is replaced, not extended.
TEST_F(OutputFilesTest, ReportByteForByte) {
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("report",
                                                   "pooling_server 5 1.5 0 0 255\n"
                                                   "aperiodic 7 0.5 0 255 0\n"
                                                   "aperiodic 2 1 255 0 0\n"
                                                   "aperiodic 9 0.5 255 0 0\n"
                                                   "periodic 4 1 0 0 0\n");
  ASSERT_EQ(loaded->taskSet.tasks[1].requests.size(), 3u);
  std::vector<Schedule::Service>& served = loaded->simulator.schedule.tasks[1].requests;
  served.resize(3);
  served[0].start = 2.0;  // served in one go: 1.0
  served[0].finish = 3.0;
  served[1].start = 7.0;  // the clock's 8.4999995: 1.5
  served[1].finish = 8.4999995;
  writeFile("report.out", std::string(5000, 'x') + "\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(saveResponseTimes("report", loaded->taskSet, loaded->analysis, loaded->simulator.schedule));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writting report.out...\n");
  EXPECT_EQ(readFile("report.out"),
            "T1 (4, 1.0)\n"
            "PS2 (5, 1.5)\n"
            "\t(A: r=2.0, e=1.0) - RT:1.0\n"
            "\t(A: r=7.0, e=0.5) - RT:1.5\n"
            "\t(A: r=9.0, e=0.5) - RT:0.0\n"
            "Computing 0.550 < 0.828\n"
            "Response Time test (Compute Schaduling Accurate):\n"
            "\tTask(4, 1.000000) is schadulable - w = 1.000000\n"
            "\tTask(5, 1.500000) is schadulable - w = 2.500000\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

// Files of the process may not grow past the given bytes while it lives; a
// write beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
  }

 private:
  rlimit saved;
  sighandler_t previousHandler;
};

struct LimitCase {
  const char* what;
  rlim_t bytes;
  std::string out;
  std::string err;
};

// Both files are written whole or not at all: a file not written stays as it
// was, is not announced and leaves no temporary file.
TEST_F(OutputFilesTest, FilesThatCannotBeCompletelyWrittenAreReported) {
  const std::string oldImage = "old image\n";
  const std::string oldReport = "old report\n";
  const LimitCase cases[] = {
      // The report has 199 bytes; the two messages, captured in a file under
      // the same limit, at most 162.
      {"neither fits", 190, "",
       "Cannot write limited.bmp: File too large (writing limited.bmp.XXXXXX.tmp in .)\n"
       "Cannot write limited.out: File too large (writing limited.out.XXXXXX.tmp in .)\n"},
      // The image has 390,054 bytes: only its last block fails, when the file is closed.
      {"the image's last block does not fit", 390054 - 100, "Writting limited.out...\n",
       "Cannot write limited.bmp: File too large (writing limited.bmp.XXXXXX.tmp in .)\n"},
  };
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("limited", "periodic 5 1 255 0 0\nperiodic 8 2 0 0 255\n");
  std::unique_ptr<Chart> drawn = simulateAndDraw(*loaded);
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("limited.bmp", oldImage);
    writeFile("limited.out", oldReport);
    bool imageWritten;
    bool reportWritten;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      FileSizeLimit limit(c.bytes);
      imageWritten = drawn->writeBmp("limited.bmp");
      reportWritten = saveResponseTimes("limited", loaded->taskSet, loaded->analysis, loaded->simulator.schedule);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(withoutRandomName(err), c.err);
    EXPECT_FALSE(imageWritten);
    EXPECT_EQ(readFile("limited.bmp"), oldImage);
    EXPECT_EQ(reportWritten, readFile("limited.out") != oldReport);
    EXPECT_EQ(reportWritten, !c.out.empty());
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// The address space the process has mapped, in bytes.
rlim_t mappedBytes() {
  long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE));
}

// Leaves the process about 256 KB to allocate: enough for a report and its
// file's buffer, far too little for the image's blocks of megabytes. The
// address space is limited to what is mapped and a little more, and what is
// free within it is taken in pieces of 64 KB, which are never given back but
// the last four. Each piece holds the address of the one before it.
void leaveLittleMemory() {
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = mappedBytes() + (1 << 20);
  setrlimit(RLIMIT_AS, &limit);
  void* last = nullptr;
  while (void* piece = std::malloc(64 << 10)) {
    *static_cast<void**>(piece) = last;
    last = piece;
  }
  for (int i = 0; i < 4 && last; ++i) {
    void* before = *static_cast<void**>(last);
    std::free(last);
    last = before;
  }
}

// Memory running out while the image is saved (its blocks cannot be had):
// the image is reported as not written and leaves no temporary file, and the
// report is still written.
TEST_F(OutputFilesTest, MemoryRunningOutWhileSavingTheImageStillWritesTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit leaves, so the allocations never fail";
#endif
  std::unique_ptr<LoadedSet> loaded = loadTaskSet("starved", "periodic 5 1 255 0 0\nperiodic 8 2 0 0 255\n");
  std::unique_ptr<Chart> drawn = simulateAndDraw(*loaded);
  writeFile("starved.bmp", "old image\n");
  EXPECT_EXIT(
      {
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0) std::_Exit(2);
        leaveLittleMemory();
        bool imageWritten = drawn->writeBmp("starved.bmp");
        bool reportWritten = saveResponseTimes("starved", loaded->taskSet, loaded->analysis, loaded->simulator.schedule);
        std::fflush(stdout);
        std::_Exit(!imageWritten && reportWritten ? 3 : 1);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(readFile("stdout.txt"), "Writting starved.out...\n");
  EXPECT_EQ(withoutRandomName(readFile("stderr.txt")),
            "Cannot write starved.bmp: Cannot allocate memory (writing starved.bmp.XXXXXX.tmp in .)\n");
  EXPECT_TRUE(readFile("starved.bmp") == "old image\n") << "the image was replaced";
  EXPECT_EQ(readFile("starved.out"),
            "T1 (5, 1.0)\nT2 (8, 2.0)\nComputing 0.450 < 0.828\nResponse Time test (Compute Schaduling Accurate):\n"
            "\tTask(5, 1.000000) is schadulable - w = 1.000000\n\tTask(8, 2.000000) is schadulable - w = 3.000000\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

// The worked example: (5, 1), (8, 2), (10, 2) at priorities 1, 2, 3.
const char* kWorkedExample =
    "periodic 5 1 255 0 0\n"
    "periodic 8 2 0 255 0\n"
    "periodic 10 2 0 0 255\n";

std::vector<int> columns(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> result;
  for (auto [from, to] : ranges) {
    for (int x = from; x <= to; ++x) result.push_back(x);
  }
  return result;
}

// The columns below `end` where a row of the image holds an execution mark:
// rows 40 to 48 of the row all in the colour. A column with only part of
// them in that colour fails the test.
std::vector<int> markedColumns(const BmpImage& image, int rowTop, Rgb colour, int end) {
  std::vector<int> marked;
  for (int x = 0; x < end; ++x) {
    int inColour = 0;
    for (int y = rowTop + 40; y <= rowTop + 48; ++y) inColour += image.at(x, y) == colour;
    if (inColour == 9) marked.push_back(x);
    EXPECT_TRUE(inColour == 0 || inColour == 9) << "partial mark at column " << x << " of the row at " << rowTop;
  }
  return marked;
}

// The drifting clock gives column 22 two ticks of the second task and column
// 94 none at all; the image shows the marks in exactly these columns for the
// first 16 time units.
TEST_F(OutputFilesTest, ProgramImageShowsTheWorkedExample) {
  writeFile("demo.in", kWorkedExample);
  ProgramRun run = runPlenvar({"demo"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage image = readBmp("demo.bmp");
  ASSERT_EQ(image.width, 1000);
  ASSERT_EQ(image.height, 180);
  const int end = 160;
  EXPECT_EQ(markedColumns(image, 0, {255, 0, 0}, end), columns({{0, 9}, {50, 59}, {100, 109}, {150, 159}}));
  EXPECT_EQ(markedColumns(image, 50, {0, 255, 0}, end), columns({{10, 28}, {80, 93}, {95, 99}, {110, 110}}));
  EXPECT_EQ(markedColumns(image, 100, {0, 0, 255}, end), columns({{29, 48}, {111, 130}}));
}

struct FailureCase {
  const char* what;
  std::string prepare;     // shell commands run in the scratch directory first
  std::string base;        // the argument
  std::string out;         // the end of standard output, after "Execution finished..."
  std::string err;         // standard error after the no-window line
  bool imageWritten;
  bool reportWritten;
};

// Whatever stops a file, the other one is still written and the status is 1.
// (An unwritable directory and a file size limit are among the environment
// faults.)
TEST_F(OutputFilesTest, ProgramReportsFilesNotWritten) {
  const FailureCase cases[] = {
      {"a directory where the image goes", "mkdir demo.bmp", "demo", "Writting demo.out...\n",
       "Cannot write demo.bmp: Is a directory (renaming demo.bmp.XXXXXX.tmp over demo.bmp in .)\n", false, true},
      {"a directory where the report goes", "mkdir demo.out", "demo", "Writting demo.bmp...\n",
       "Cannot write demo.out: Is a directory (renaming demo.out.XXXXXX.tmp over demo.out in .)\n", true, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory directory;
    writeFile("demo.in", kWorkedExample);
    if (!c.prepare.empty()) {
      ASSERT_EQ(std::system(c.prepare.c_str()), 0);
    }
    ProgramRun run = runPlenvar({c.base});
    EXPECT_EQ(run.status, 1);
    const std::string finished = "Execution finished...\n";
    ASSERT_NE(run.out.find(finished), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find(finished) + finished.size()), c.out);
    EXPECT_EQ(withoutRandomName(run.err), kNoWindow + c.err);
    EXPECT_EQ(isFile(c.base + ".bmp"), c.imageWritten);
    EXPECT_EQ(isFile(c.base + ".out"), c.reportWritten);
    if (c.imageWritten) {
      EXPECT_EQ(readBmp(c.base + ".bmp").width, 1000);
    }
    if (c.reportWritten) {
      EXPECT_EQ(readFile(c.base + ".out"), readFile(kCases + "three_periodic.out"));
    }
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// A chart too large to hold is refused before anything is simulated or
// written (tests/cases/chart_too_large holds the exact output): the files
// of an earlier run stay as they were.
TEST_F(OutputFilesTest, ProgramRefusingAChartKeepsOldFiles) {
  writeFile("demo.in", readFile(kCases + "chart_too_large.in"));
  writeFile("demo.bmp", "old image\n");
  writeFile("demo.out", "old report\n");
  ProgramRun run = runPlenvar({"demo"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("demo.in: horizon 99400891 needs a chart of 994008910 x 130 pixels"), std::string::npos)
      << run.err;
  EXPECT_EQ(readFile("demo.bmp"), "old image\n");
  EXPECT_EQ(readFile("demo.out"), "old report\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

}  // namespace
