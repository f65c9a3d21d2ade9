// Faults of the environment, through the real program: an output directory
// that cannot be written, a file size limit reached while a file is written,
// a task-set file that is a directory, one that cannot be read, and one that
// is removed while it is being read. Each must end with a clear message and
// the right status, and never leave an existing output file half-written or
// a temporary file behind.
#include <sys/stat.h>

#include "testing/TestSupport.h"

namespace {


// Runs plenvar in the current directory as runPlenvar does, behind a prefix
// command (a resource limit, another user). Standard output and standard
// error go through pipes, which no file size limit cuts short.
ProgramRun runPlenvarBehind(const std::string& prefix, const std::string& name) {
  std::string command = "{ { " + prefix + " env -u DISPLAY '" + PLENVAR_BINARY + "' '" + name +
                        "' 2>&1 >&3 3>&- </dev/null; echo $? >.status; } | cat >.stderr; } 3>&1 | cat >.stdout";
  ProgramRun run;
  std::system(command.c_str());
  run.status = std::stoi(readFile(".status"));
  run.out = readFile(".stdout");
  run.err = readFile(".stderr");
  for (const char* file : {".status", ".stdout", ".stderr"}) std::remove(file);
  return run;
}

// Permissions do not stop root, so a root test run drops to the user nobody.
std::string asUnprivilegedUser() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

const char* kThreeTasks = "periodic 5 1 255 0 0\nperiodic 8 2 0 160 0\nperiodic 10 2 0 0 255\n";

TEST(EnvironmentFaults, UnwritableOutputDirectoryKeepsTheOldFiles) {
  ScratchDirectory scratch;
  chmod(scratch.path.c_str(), 0755);
  mkdir("locked", 0755);
  writeFile("locked/set.in", kThreeTasks);
  writeFile("locked/set.bmp", "old image");
  writeFile("locked/set.out", "old report");
  chmod("locked", 0555);
  ProgramRun run = runPlenvarBehind(asUnprivilegedUser(), "locked/set");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(withoutRandomName(run.err),
            std::string(kNoWindow) +
                "Cannot write locked/set.bmp: Permission denied (creating set.bmp.XXXXXX.tmp in locked)\n"
                "Cannot open locked/set.out: Permission denied (creating set.out.XXXXXX.tmp in locked)\n");
  EXPECT_EQ(run.out.find("Writting"), std::string::npos);
  EXPECT_EQ(readFile("locked/set.bmp"), "old image");
  EXPECT_EQ(readFile("locked/set.out"), "old report");
  EXPECT_FALSE(temporaryFilesLeft("locked"));
}

// Where no temporary file can be made beside them, files that may be written
// are rewritten in place, as a plain open for writing would.
TEST(EnvironmentFaults, UnwritableOutputDirectoryWithWritableFiles) {
  ScratchDirectory scratch;
  chmod(scratch.path.c_str(), 0755);
  mkdir("locked", 0755);
  writeFile("locked/set.in", kThreeTasks);
  writeFile("locked/set.bmp", "old image");
  writeFile("locked/set.out", "old report");
  chmod("locked/set.bmp", 0666);
  chmod("locked/set.out", 0666);
  chmod("locked", 0555);
  ProgramRun run = runPlenvarBehind(asUnprivilegedUser(), "locked/set");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, kNoWindow);
  EXPECT_NE(run.out.find("Writting locked/set.bmp...\nWritting locked/set.out...\n"), std::string::npos) << run.out;
  EXPECT_EQ(readFile("locked/set.bmp").size(), 1000u * 180 * 3 + 54);
  EXPECT_EQ(readFile("locked/set.out"), readFile(std::string(PLENVAR_SOURCE_DIR) + "/tests/cases/three_periodic.out"));
  EXPECT_FALSE(temporaryFilesLeft("locked"));
}

// Standard error without the warnings about the task set.
std::string withoutWarnings(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": warning: ") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// A set whose report (342,000 bytes: 9,000 request lines of 38 bytes) is
// larger than its image (1000 x 80 pixels, 240,054 bytes). Its requests,
// on a periodic task, are each warned about.
std::string setWithLongReport() {
  std::string text = "periodic 5 1 255 0 0\n";
  for (int i = 0; i < 9000; ++i) text += "aperiodic 1000000000 1 0 0 255\n";
  return text;
}

TEST(EnvironmentFaults, FileSizeLimitLeavesNoHalfWrittenFile) {
  struct Case {
    const char* what;
    long limit;          // bytes
    bool imageWritten;   // the image fits below the limit
  };
  const Case cases[] = {
      {"the report passes the limit", 300000, true},
      {"the image passes it already", 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    writeFile("set.in", setWithLongReport());
    writeFile("set.bmp", "old image");
    writeFile("set.out", "old report");
    ProgramRun run = runPlenvarBehind("prlimit --fsize=" + std::to_string(c.limit), "set");
    EXPECT_EQ(run.status, 1);
    std::string imageLine = "Cannot write set.bmp: File too large (writing set.bmp.XXXXXX.tmp in .)\n";
    EXPECT_EQ(withoutRandomName(withoutWarnings(run.err)),
              kNoWindow + (c.imageWritten ? "" : imageLine) +
                  "Cannot write set.out: File too large (writing set.out.XXXXXX.tmp in .)\n");
    EXPECT_EQ(run.out.find("Writting set.out"), std::string::npos);
    EXPECT_EQ(run.out.find("Writting set.bmp") != std::string::npos, c.imageWritten);
    if (c.imageWritten) {
      EXPECT_EQ(readFile("set.bmp").size(), 240054u);
    } else {
      EXPECT_EQ(readFile("set.bmp"), "old image");
    }
    EXPECT_EQ(readFile("set.out"), "old report");
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

TEST(EnvironmentFaults, TaskSetThatIsADirectory) {
  ScratchDirectory scratch;
  mkdir("set.in", 0755);
  ProgramRun run = runPlenvar({"set"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(kNoWindow) + "Cannot read set.in: Is a directory\n");
  EXPECT_FALSE(fileExists("set.out"));
  EXPECT_FALSE(fileExists("set.bmp"));
}

TEST(EnvironmentFaults, TaskSetThatCannotBeRead) {
  ScratchDirectory scratch;
  chmod(scratch.path.c_str(), 0755);
  writeFile("set.in", kThreeTasks);
  chmod("set.in", 0);
  ProgramRun run = runPlenvarBehind(asUnprivilegedUser(), "set");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(kNoWindow) + "Cannot open set.in: Permission denied\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fileExists("set.out"));
}

// The task set comes through a named pipe, so the test controls when it is
// removed: after plenvar has opened it and read the first part. Removing a
// name does not take the data from a reader that has the file open; a writer
// that stops in the middle of a record leaves a clearly reported short file.
TEST(EnvironmentFaults, TaskSetRemovedWhileBeingRead) {
  struct Case {
    const char* what;
    const char* rest;  // written after the removal
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"the whole set arrives", "periodic 10 2 0 0 255\n", 0, ""},
      {"the writer stops inside a record", "periodic 10 2 0", 1,
       "set.in:3:16: error: expected the green component, got the end of the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    writeFile("first", "periodic 5 1 255 0 0\nperiodic 8 2 0 160 0\n");
    writeFile("rest", c.rest);
    ASSERT_EQ(mkfifo("set.in", 0644), 0);
    ProgramRun run = runPlenvarBehind("(exec 3>set.in; cat first >&3; sleep 0.2; rm set.in; cat rest >&3) &", "set");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, kNoWindow + std::string(c.error));
    EXPECT_FALSE(fileExists("set.in"));
    EXPECT_EQ(fileExists("set.out"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(readFile("set.out"), readFile(std::string(PLENVAR_SOURCE_DIR) + "/tests/cases/three_periodic.out"));
    }
  }
}

}  // namespace
