// Replacing an output file: through a symbolic link, keeping the old file's
// mode (and owner, as root), with the umask's mode for a new file, through a
// temporary file that no planted link can redirect, writing a device or a
// named pipe in place, and with a message that says why for every failure,
// names escaped. A stop signal during the writing leaves the old file whole,
// and no way out leaves a temporary file.
#include "base/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <set>
#include <stdexcept>

#include "base/Signals.h"
#include "testing/TestSupport.h"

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
  *err = withoutRandomName(testing::internal::GetCapturedStderr());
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
       "Cannot open missing/set.out: No such file or directory (creating set.out.XXXXXX.tmp in missing)\n"},
      {"the image's wording", "", "missing/set.bmp", writes("x"), OutputFile::OpenFailure::kCannotWrite,
       "Cannot write missing/set.bmp: No such file or directory (creating set.bmp.XXXXXX.tmp in missing)\n"},
      {"a write that fails", "echo old >set.out", "set.out",
       [](std::FILE*) {
         errno = ENOSPC;
         return false;
       },
       OutputFile::OpenFailure::kCannotOpen,
       "Cannot write set.out: No space left on device (writing set.out.XXXXXX.tmp in .)\n"},
      {"a writer that fails without a reason", "echo old >set.out", "set.out",
       [](std::FILE*) {
         errno = 0;
         return false;
       },
       OutputFile::OpenFailure::kCannotOpen,
       "Cannot write set.out: Input/output error (writing set.out.XXXXXX.tmp in .)\n"},
      {"a writer that tells its own reason", "echo old >set.out", "set.out",
       [](std::FILE*) -> bool {
         errno = ENOSPC;
         throw OutputFile::WriteError("the library refused the image");
       },
       OutputFile::OpenFailure::kCannotWrite,
       "Cannot write set.out: the library refused the image (writing set.out.XXXXXX.tmp in .)\n"},
      {"a directory in the file's place", "mkdir -p sub/set.out", "sub/set.out", writes("x"),
       OutputFile::OpenFailure::kCannotOpen,
       "Cannot write sub/set.out: Is a directory (renaming set.out.XXXXXX.tmp over set.out in sub)\n"},
      {"memory running out while writing", "echo old >set.out", "set.out",
       [](std::FILE*) -> bool { throw std::bad_alloc(); }, OutputFile::OpenFailure::kCannotWrite,
       "Cannot write set.out: Cannot allocate memory (writing set.out.XXXXXX.tmp in .)\n"},
      {"names with control characters", "", "missing\x1b/set\n.out", writes("x"),
       OutputFile::OpenFailure::kCannotOpen,
       "Cannot open missing\\x1b/set\\x0a.out: No such file or directory (creating set\\x0a.out.XXXXXX.tmp in "
       "missing\\x1b)\n"},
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

// Any other exception from the writer goes on to the caller, and the
// temporary file goes.
TEST_F(OutputFileTest, ExceptionFromTheWriterLeavesNoTemporaryFile) {
  writeFile("set.out", "old report\n");
  EXPECT_THROW(OutputFile::replace("set.out",
                                   [](std::FILE* file) -> bool {
                                     std::fputs("new report\n", file);
                                     throw std::runtime_error("the writer's own failure");
                                   }),
               std::runtime_error);
  EXPECT_EQ(readFile("set.out"), "old report\n");
  EXPECT_FALSE(temporaryFilesLeft());
}

struct StopCase {
  const char* what;
  OutputFile::Writer write;
};

// A signal that comes while the file is written: the old file stays whole,
// the temporary file is removed, nothing is said and Stopped is thrown,
// whether the writer goes on to the end, ends early for the signal (as the
// image's writer does at its next block) or throws Stopped itself.
TEST_F(OutputFileTest, StopSignalWhileWritingKeepsTheOldFile) {
  const StopCase cases[] = {
      {"the writer finishes",
       [](std::FILE* file) {
         std::fputs("new report\n", file);
         std::raise(SIGTERM);
         return true;
       }},
      {"the writer ends early",
       [](std::FILE* file) {
         std::fputs("new", file);
         std::raise(SIGTERM);
         return false;
       }},
      {"the writer throws Stopped",
       [](std::FILE* file) -> bool {
         std::fputs("new", file);
         std::raise(SIGTERM);
         throwIfStopped();
         return true;
       }},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("set.out", "old report\n");
    EXPECT_EXIT(
        {
          catchStopSignals();
          if (!std::freopen("stderr.txt", "w", stderr)) std::_Exit(2);
          try {
            OutputFile::replace("set.out", c.write);
          } catch (const Stopped&) {
            std::_Exit(3);
          }
          std::_Exit(0);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(readFile("stderr.txt"), "");
    EXPECT_EQ(readFile("set.out"), "old report\n");
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

// The names of the temporary files in the directory, as the writer sees them.
std::vector<std::string> temporaryFiles() {
  std::vector<std::string> names;
  if (DIR* directory = opendir(".")) {
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
    }
    closedir(directory);
  }
  return names;
}

struct TemporaryCase {
  const char* what;
  int oldMode;  // -1: no old file
  int umask;
  int mode;     // of the temporary file while it is written
};

// The temporary file is a new regular file with a random name, made with the
// target's mode from the start; a link planted where the old, predictable
// name (NAME.ext.PID.tmp) was aims the write nowhere.
TEST_F(OutputFileTest, TemporaryFileIsNewUnguessableAndOfTheTargetsMode) {
  const TemporaryCase cases[] = {
      {"an old file of mode 0640", 0640, 022, 0640},
      {"an old private file", 0600, 022, 0600},
      {"a new file under umask 027", -1, 027, 0640},
  };
  const std::string planted = "set.out." + std::to_string(getpid()) + ".tmp";
  std::set<std::string> names;
  for (const TemporaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("set.out");
    writeFile("victim", "someone else's file\n");
    ASSERT_EQ(symlink("victim", planted.c_str()), 0);
    if (c.oldMode >= 0) {
      writeFile("set.out", "old report\n");
      ASSERT_EQ(chmod("set.out", static_cast<mode_t>(c.oldMode)), 0);
    }
    std::string seen;
    int seenMode = -1;
    bool regular = false;
    mode_t previous = umask(static_cast<mode_t>(c.umask));
    bool written = replaceQuietly("set.out",
                                  [&](std::FILE* file) {
                                    for (const std::string& name : temporaryFiles()) {
                                      if (name != planted) seen = name;
                                    }
                                    struct stat status = {};
                                    regular = lstat(seen.c_str(), &status) == 0 && S_ISREG(status.st_mode);
                                    seenMode = static_cast<int>(status.st_mode & 07777);
                                    return std::fputs("new report\n", file) >= 0;
                                  },
                                  &out, &err);
    umask(previous);
    EXPECT_TRUE(written) << err;
    EXPECT_TRUE(std::regex_match(seen, std::regex("set\\.out\\.[A-Za-z0-9]{6}\\.tmp"))) << seen;
    EXPECT_TRUE(regular);
    EXPECT_EQ(seenMode, c.mode);
    EXPECT_EQ(modeOf("set.out"), c.mode);
    EXPECT_EQ(readFile("set.out"), "new report\n");
    EXPECT_EQ(readFile("victim"), "someone else's file\n");
    EXPECT_TRUE(names.insert(seen).second) << seen << " was used twice";
    ASSERT_EQ(std::remove(planted.c_str()), 0);
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

struct InPlaceCase {
  const char* what;
  std::string prepare;  // shell commands run in the scratch directory first
  std::string pipe;     // a named pipe read while set.out is written; "" for none
  bool written;
  std::string err;
};

// What a file is: its type and inode, through links or not.
std::pair<int, ino_t> identity(const std::string& path, bool followLinks) {
  struct stat status = {};
  int result = followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status);
  return {result == 0 ? static_cast<int>(status.st_mode & S_IFMT) : -1, status.st_ino};
}

// A device or a named pipe, or a link to one, is written into and stays
// what it was: no regular file takes its name.
TEST_F(OutputFileTest, DeviceOrNamedPipeIsWrittenInPlace) {
  const InPlaceCase cases[] = {
      {"a link to /dev/null", "ln -s /dev/null set.out", "", true, ""},
      {"a link to a named pipe", "mkfifo pipe && ln -s pipe set.out", "pipe", true, ""},
      {"a named pipe", "mkfifo set.out", "set.out", true, ""},
      {"a link to a full device", "ln -s /dev/full set.out", "", false,
       "Cannot write set.out: No space left on device (writing /dev/full in place, as it is not a regular "
       "file)\n"},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory directory;
    ASSERT_EQ(std::system(c.prepare.c_str()), 0);
    auto link = identity("set.out", false);
    auto target = identity("set.out", true);
    int reader = c.pipe.empty() ? -1 : open(c.pipe.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(replaceQuietly("set.out", writes("new report\n"), &out, &err), c.written);
    EXPECT_EQ(out, c.written ? "Writting set.out...\n" : "");
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(identity("set.out", false), link);
    EXPECT_EQ(identity("set.out", true), target);
    if (reader >= 0) {
      char got[64] = {};
      EXPECT_EQ(read(reader, got, sizeof got), 11);
      EXPECT_STREQ(got, "new report\n");
      close(reader);
    }
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

}  // namespace
