// Saves one output file (NAME.bmp, NAME.out, or any other format's writer)
// so that an existing file is replaced whole or not at all: the writer fills
// a temporary file beside the file, which is then renamed over it. The
// temporary file gets a name no one can guess and is created only if nothing
// has that name yet, as mkstemp does, so that no link planted in the
// directory can aim the write elsewhere; it is removed on every way out but
// the rename (a failure, memory running out, a stop signal). The new file is
// the old one as the user set it up: a symbolic link is written through (its
// target is replaced), the old file's mode and, where allowed, owner are
// kept, and a new file gets the mode the umask gives. Only a regular file is
// replaced: a device or a named pipe, or a link to one, is written into in
// place. In a directory that cannot be written, a file that can be is
// rewritten in place, as a plain open for writing would. Every failure says
// why, what was being done and where, with the names shown escaped.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

class OutputFile {
 public:
  // Writes the whole content to the open file; false when a write failed,
  // errno telling why. Memory running out (std::bad_alloc) is a failure like
  // any other.
  using Writer = std::function<bool(std::FILE*)>;

  // What a writer throws when it fails for a reason that errno does not hold
  // (a library's own check): the message gives the text in place of the
  // system's error.
  class WriteError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The first words of the message for a file that could not even be created:
  // "Cannot open" (the report's) or "Cannot write" (the image's, which says
  // so for every failure).
  enum class OpenFailure { kCannotOpen, kCannotWrite };

  // Saves path with write. Prints "Writting PATH..." on standard output for a
  // file really written and returns true; otherwise prints on standard error
  // "Cannot open PATH: ERROR (WHAT WAS BEING DONE)" or "Cannot write ...",
  // leaves no temporary file and returns false. A stop signal that has come
  // by the end of the writing throws Stopped and leaves the old file whole; a
  // writer that looks at stopSignal() may end early for it. A file written in
  // place is then left as far as it got. Memory running out is a failure of
  // this file alone.
  static bool replace(const std::string& path, const Writer& write,
                      OpenFailure openFailure = OpenFailure::kCannotOpen);

 private:
  OutputFile(const std::string& path, OpenFailure openFailure);

  bool save(const Writer& write);
  void resolveLink();
  bool replaceRegularFile(const Writer& write);
  int createTemporary();
  bool keepModeAndOwner(int descriptor);
  bool writeAndClose(int descriptor, const Writer& write, const std::string& doing);
  bool fail(bool opening, int error, const std::string& doing);
  bool fail(bool opening, const std::string& reason, const std::string& doing);

  std::string path;          // the name the user gave, as the messages show it
  OpenFailure openFailure;   // the wording for a file that cannot be created
  std::string target;        // the file really replaced: path, or the target of its link
  std::string temporary;     // target.XXXXXX.tmp, in the target's directory
  bool existed = false;      // target was a regular file before the save
  int oldMode = 0;           // its permission bits, when it existed
  int oldOwner = -1;         // its user id, when it existed
  int oldGroup = -1;         // its group id, when it existed
};
