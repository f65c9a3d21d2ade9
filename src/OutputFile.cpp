#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Format.h"
#include "Signals.h"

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
std::string inDirectory(const std::string& file) { return baseOf(file) + " in " + directoryOf(file); }

}  // namespace

bool OutputFile::replace(const std::string& path, const Writer& write, OpenFailure openFailure) {
  OutputFile file(path, openFailure);
  if (!file.save(write)) return false;
  std::printf("Writting %s...\n", path.c_str());
  return true;
}

OutputFile::OutputFile(const std::string& path, OpenFailure openFailure)
    : path(path), openFailure(openFailure), target(path) {}

bool OutputFile::save(const Writer& write) {
  throwIfStopped();
  resolveLink();
  temporary = format("%s.%d.tmp", target.c_str(), static_cast<int>(getpid()));
  struct stat old;
  existed = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (existed) {
    oldMode = static_cast<int>(old.st_mode & 07777);
    oldOwner = static_cast<int>(old.st_uid);
    oldGroup = static_cast<int>(old.st_gid);
  }
  // Mode 0666 less the umask, as for any new file; an old file's mode is set below.
  int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    int error = errno;
    if (error == EACCES && existed) return rewriteInPlace(write, error);
    return fail(true, error, "creating " + inDirectory(temporary));
  }
  if (existed && !keepModeAndOwner(descriptor)) {
    close(descriptor);
    unlink(temporary.c_str());
    return false;
  }
  std::FILE* file = fdopen(descriptor, "w");
  if (!file) {
    int error = errno;
    close(descriptor);
    unlink(temporary.c_str());
    return fail(false, error, "writing " + inDirectory(temporary));
  }
  if (!writeAndClose(file, write, "writing " + inDirectory(temporary))) {
    unlink(temporary.c_str());
    return false;
  }
  // A signal that came while writing: the old file stays as it was.
  if (stopSignal()) {
    unlink(temporary.c_str());
    throw Stopped();
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    return fail(false, error, "renaming " + baseOf(temporary) + " over " + inDirectory(target));
  }
  return true;
}

// Writing through a link replaces the file the link names, in that file's
// directory, and keeps the link.
void OutputFile::resolveLink() {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) target = resolved;
}

// Another user's file keeps its owner only when plenvar may give it (as
// root); the mode is always kept, so a private report stays private.
bool OutputFile::keepModeAndOwner(int descriptor) {
  if (fchown(descriptor, static_cast<uid_t>(oldOwner), static_cast<gid_t>(oldGroup)) != 0 && errno != EPERM) {
    return fail(false, errno, "giving " + inDirectory(temporary) + " the owner of " + baseOf(target));
  }
  if (fchmod(descriptor, static_cast<mode_t>(oldMode)) != 0) {
    return fail(false, errno, "giving " + inDirectory(temporary) + " the mode of " + baseOf(target));
  }
  return true;
}

// The error of the first write that failed, or of the close, which writes
// the last block.
bool OutputFile::writeAndClose(std::FILE* file, const Writer& write, const std::string& doing) {
  errno = 0;
  bool written = false;
  std::string reason;
  try {
    written = write(file) && !std::ferror(file);
  } catch (const WriteError& failure) {
    reason = failure.what();
  }
  int error = errno;
  bool closed = std::fclose(file) == 0;
  if (!closed && written) error = errno;
  if (written && closed) return true;
  if (!reason.empty()) return fail(false, reason, doing);
  return fail(false, error != 0 ? error : EIO, doing);
}

// Without a temporary file the old content is lost at the open, as with a
// plain open for writing; a file that cannot be opened either is reported
// by why the temporary file could not be created.
bool OutputFile::rewriteInPlace(const Writer& write, int creationError) {
  int descriptor = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (descriptor < 0) return fail(true, creationError, "creating " + inDirectory(temporary));
  std::FILE* file = fdopen(descriptor, "w");
  if (!file) {
    int error = errno;
    close(descriptor);
    return fail(false, error, "rewriting " + target + " in place");
  }
  return writeAndClose(file, write,
                       "rewriting " + target + " in place, as " + directoryOf(target) + " cannot be written");
}

bool OutputFile::fail(bool opening, int error, const std::string& doing) {
  return fail(opening, std::strerror(error), doing);
}

bool OutputFile::fail(bool opening, const std::string& reason, const std::string& doing) {
  const char* words = opening && openFailure == OpenFailure::kCannotOpen ? "Cannot open" : "Cannot write";
  std::fprintf(stderr, "%s %s: %s (%s)\n", words, path.c_str(), reason.c_str(), doing.c_str());
  return false;
}
