// Replacing an output file: through a symbolic link, keeping the old file's
// mode (and owner, as root), with the umask's mode for a new file, and with a
// message that says why for every failure. A stop signal during the writing
// leaves the old file whole.
#include "OutputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "Signals.h"
#include "TestSupport.h"

namespace {

OutputFile::Writer writes(const std::string& text) {
  return [text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); };
}

int modeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Replaces path with text, and gives what it printed on standard output and error.
bool replaceQuietly(const std::string& path, const OutputFile::Writer& write, std::string* out, std::string* err,
                    OutputFile::OpenFailure openFailure = OutputFile::OpenFailure::kCannotOpen) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool written = OutputFile::replace(path, write, openFailure);
  *err = withoutPid(testing::internal::GetCapturedStderr());
  *out = testing::internal::GetCapturedStdout();
  return written;
}

class OutputFileTest : public testing::Test {
 protected:
  ScratchDirectory scratch;
  std::string out;
  std::string err;
};

TEST_F(OutputFileTest, SymbolicLinkIsWrittenThrough) {
  mkdir("reports", 0755);
  writeFile("reports/set.txt", "old report\n");
  ASSERT_EQ(symlink("reports/set.txt", "set.out"), 0);
  EXPECT_TRUE(replaceQuietly("set.out", writes("new report\n"), &out, &err));
  EXPECT_EQ(out, "Writting set.out...\n");
  EXPECT_EQ(err, "");
  struct stat link;
  ASSERT_EQ(lstat("set.out", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(readFile("reports/set.txt"), "new report\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

TEST_F(OutputFileTest, OldFileKeepsItsMode) {
  for (int mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    writeFile("set.out", "old report\n");
    ASSERT_EQ(chmod("set.out", static_cast<mode_t>(mode)), 0);
    EXPECT_TRUE(replaceQuietly("set.out", writes("new report\n"), &out, &err));
    EXPECT_EQ(modeOf("set.out"), mode);
    EXPECT_EQ(readFile("set.out"), "new report\n");
  }
}

TEST_F(OutputFileTest, NewFileGetsTheModeOfTheUmask) {
  const std::pair<int, int> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (auto [mask, mode] : cases) {
    SCOPED_TRACE(mask);
    std::remove("set.out");
    mode_t previous = umask(static_cast<mode_t>(mask));
    bool written = replaceQuietly("set.out", writes("report\n"), &out, &err);
    umask(previous);
    EXPECT_TRUE(written);
    EXPECT_EQ(modeOf("set.out"), mode);
  }
}

// Only root may give a file to another user.
TEST_F(OutputFileTest, OldFileKeepsItsOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can keep another user's file";
  writeFile("set.out", "old report\n");
  ASSERT_EQ(chown("set.out", 65534, 65534), 0);
  EXPECT_TRUE(replaceQuietly("set.out", writes("new report\n"), &out, &err));
  struct stat status;
  ASSERT_EQ(stat("set.out", &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
}

struct FailureCase {
  const char* what;
  std::string prepare;  // shell commands run in the scratch directory first
  std::string path;
  OutputFile::Writer write;
  OutputFile::OpenFailure openFailure;
  std::string err;
};

// Each failure says what went wrong, what was being done and where; the old
// file stays and no temporary file is left.
TEST_F(OutputFileTest, FailuresSayWhy) {
  const FailureCase cases[] = {
      {"a directory that does not exist", "", "missing/set.out", writes("x"), OutputFile::OpenFailure::kCannotOpen,
       "Cannot open missing/set.out: No such file or directory (creating set.out.PID.tmp in missing)\n"},
      {"the image's wording", "", "missing/set.bmp", writes("x"), OutputFile::OpenFailure::kCannotWrite,
       "Cannot write missing/set.bmp: No such file or directory (creating set.bmp.PID.tmp in missing)\n"},
      {"a write that fails", "echo old >set.out", "set.out",
       [](std::FILE*) {
         errno = ENOSPC;
         return false;
       },
       OutputFile::OpenFailure::kCannotOpen, "Cannot write set.out: No space left on device (writing set.out.PID.tmp in .)\n"},
      {"a writer that fails without a reason", "echo old >set.out", "set.out",
       [](std::FILE*) {
         errno = 0;
         return false;
       },
       OutputFile::OpenFailure::kCannotOpen, "Cannot write set.out: Input/output error (writing set.out.PID.tmp in .)\n"},
      {"a writer that tells its own reason", "echo old >set.out", "set.out",
       [](std::FILE*) -> bool {
         errno = ENOSPC;
         throw OutputFile::WriteError("the library refused the image");
       },
       OutputFile::OpenFailure::kCannotWrite,
       "Cannot write set.out: the library refused the image (writing set.out.PID.tmp in .)\n"},
      {"a directory in the file's place", "mkdir -p sub/set.out", "sub/set.out", writes("x"),
       OutputFile::OpenFailure::kCannotOpen,
       "Cannot write sub/set.out: Is a directory (renaming set.out.PID.tmp over set.out in sub)\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory directory;
    if (!c.prepare.empty()) {
      ASSERT_EQ(std::system(c.prepare.c_str()), 0);
    }
    std::string before = readFile(c.path);
    EXPECT_FALSE(replaceQuietly(c.path, c.write, &out, &err, c.openFailure));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(readFile(c.path), before);
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// A signal that comes while the file is written: the old file stays whole,
// the temporary file is removed and Stopped is thrown.
TEST_F(OutputFileTest, StopSignalWhileWritingKeepsTheOldFile) {
  writeFile("set.out", "old report\n");
  EXPECT_EXIT(
      {
        catchStopSignals();
        try {
          OutputFile::replace("set.out", [](std::FILE* file) {
            std::fputs("new report\n", file);
            std::raise(SIGTERM);
            return true;
          });
        } catch (const Stopped&) {
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(readFile("set.out"), "old report\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

}  // namespace
