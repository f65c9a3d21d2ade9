#include "base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "base/Format.h"
#include "base/KeptTexts.h"
#include "base/Signals.h"

namespace {

std::string directoryOf(const std::string& file) {
  std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string baseOf(const std::string& file) {
  std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// "NAME in DIRECTORY", as the messages place a file.
std::string inDirectory(const std::string& file) {
  return printable(baseOf(file)) + " in " + printable(directoryOf(file));
}

// Six letters or digits from the system's source of randomness, as mkstemp
// puts in its names: one of 62^6 names, which no one can guess.
std::string randomLetters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (int i = 0; i < 6; ++i) letters += kLetters[pick(source)];
  return letters;
}

// Opens a file to be written in place. Opening a named pipe waits for a
// reader; a stop signal ends the wait, any other interruption is retried.
int openInPlace(const std::string& file) {
  for (;;) {
    int descriptor = open(file.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
    throwIfStopped();
  }
}

// Removes the temporary file on every way out of a save but the rename: a
// failure, memory running out, an exception from the writer, a stop signal.
class Removal {
 public:
  explicit Removal(const std::string& file) : file(file) {}
  ~Removal() {
    if (!kept) unlink(file.c_str());
  }
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;
  void keep() { kept = true; }

 private:
  const std::string& file;
  bool kept = false;
};

}  // namespace

// Memory running out outside the writer (for a name, say) fails this file
// alone, so that the run's next output is still tried.
bool OutputFile::replace(const std::string& path, const Writer& write, OpenFailure openFailure) {
  try {
    OutputFile file(path, openFailure);
    if (!file.save(write)) return false;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), std::strerror(ENOMEM));
    return false;
  }
  std::printf(kept::kWritten, printable(path).c_str());
  return true;
}

OutputFile::OutputFile(const std::string& path, OpenFailure openFailure)
    : path(path), openFailure(openFailure), target(path) {}

// Only a regular file is replaced: renaming a new file over a device or a
// named pipe (/dev/null, say) would put a plain file in its place.
bool OutputFile::save(const Writer& write) {
  throwIfStopped();
  resolveLink();
  struct stat old;
  bool found = stat(target.c_str(), &old) == 0;
  if (found && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    std::string inPlace = printable(target) + " in place, as it is not a regular file";
    int descriptor = openInPlace(target);
    if (descriptor < 0) {
      int error = errno;
      return fail(true, error, "opening " + inPlace);
    }
    return writeAndClose(descriptor, write, "writing " + inPlace);
  }
  existed = found && S_ISREG(old.st_mode);
  if (existed) {
    oldMode = static_cast<int>(old.st_mode & 07777);
    oldOwner = static_cast<int>(old.st_uid);
    oldGroup = static_cast<int>(old.st_gid);
  }
  return replaceRegularFile(write);
}

// Writing through a link replaces the file the link names, in that file's
// directory, and keeps the link.
void OutputFile::resolveLink() {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) target = resolved;
}

// Without a temporary file (in a directory that cannot be written) the old
// content is lost at the open, as with a plain open for writing; a file that
// cannot be opened either is reported by why the temporary file could not be
// created.
bool OutputFile::replaceRegularFile(const Writer& write) {
  int descriptor = createTemporary();
  if (descriptor < 0) {
    int error = errno;
    int inPlace = error == EACCES && existed ? openInPlace(target) : -1;
    if (inPlace >= 0) {
      return writeAndClose(inPlace, write,
                           "rewriting " + printable(target) + " in place, as " + printable(directoryOf(target)) +
                               " cannot be written");
    }
    return fail(true, error, "creating " + inDirectory(temporary));
  }
  Removal removal(temporary);
  if (existed && !keepModeAndOwner(descriptor)) {
    close(descriptor);
    return false;
  }
  if (!writeAndClose(descriptor, write, "writing " + inDirectory(temporary))) return false;
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    return fail(false, error, "renaming " + printable(baseOf(temporary)) + " over " + inDirectory(target));
  }
  removal.keep();
  return true;
}

// As mkstemp does: a fresh name at each attempt, and a file made only where
// nothing had that name, never through a link. The mode is 0666 less the
// umask, as for any new file; an old file's mode is given afterwards.
int OutputFile::createTemporary() {
  const int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary = target + "." + randomLetters() + ".tmp";
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Another user's file keeps its owner only when plenvar may give it (as
// root); the mode is always kept, so a private report stays private.
bool OutputFile::keepModeAndOwner(int descriptor) {
  if (fchown(descriptor, static_cast<uid_t>(oldOwner), static_cast<gid_t>(oldGroup)) != 0 && errno != EPERM) {
    int error = errno;
    return fail(false, error, "giving " + inDirectory(temporary) + " the owner of " + printable(baseOf(target)));
  }
  if (fchmod(descriptor, static_cast<mode_t>(oldMode)) != 0) {
    int error = errno;
    return fail(false, error, "giving " + inDirectory(temporary) + " the mode of " + printable(baseOf(target)));
  }
  return true;
}

// The error of the first write that failed, or of the close, which writes
// the last block. A stop signal that has come by then, whether or not the
// writer ended early for it, ends the save without a message.
bool OutputFile::writeAndClose(int descriptor, const Writer& write, const std::string& doing) {
  std::FILE* file = fdopen(descriptor, "w");
  if (!file) {
    int error = errno;
    close(descriptor);
    return fail(false, error, doing);
  }
  errno = 0;
  bool written = false;
  std::string reason;
  try {
    written = write(file) && !std::ferror(file);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  } catch (const WriteError& failure) {
    reason = failure.what();
  } catch (...) {
    std::fclose(file);
    throw;
  }
  int error = errno;
  bool closed = std::fclose(file) == 0;
  if (!closed && written) error = errno;
  throwIfStopped();
  if (written && closed) return true;
  if (!reason.empty()) return fail(false, reason, doing);
  return fail(false, error != 0 ? error : EIO, doing);
}

bool OutputFile::fail(bool opening, int error, const std::string& doing) {
  return fail(opening, std::string(std::strerror(error)), doing);
}

bool OutputFile::fail(bool opening, const std::string& reason, const std::string& doing) {
  const char* words = opening && openFailure == OpenFailure::kCannotOpen ? "Cannot open" : "Cannot write";
  std::fprintf(stderr, "%s %s: %s (%s)\n", words, printable(path).c_str(), reason.c_str(), doing.c_str());
  return false;
}
