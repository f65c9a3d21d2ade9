// The program entry as a user meets it: one line on standard error for every
// kind of bad input, with status 1 and the output files of an earlier run
// left as they were.
#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include "testing/TestSupport.h"

namespace {


// Names in the working directory, without "." and "..". Sets taken before and after a run show
// that a refused run adds or removes no file, temporaries included.
std::set<std::string> filesHere() {
  std::set<std::string> names;
  if (DIR* directory = opendir(".")) {
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
  }
  return names;
}

// How the task set of a case is put in place: as a file with this text, as
// a directory (a read error), or not at all.
enum class Input { kFile, kDirectory, kMissing };

// One bad input and the single message it must give.
struct BadInput {
  const char* what;
  Input input;
  // Used only for Input::kFile.
  std::string text;
  std::string err;  // all of standard error
  // The default "bad" is why every expected message starts with "bad.in".
  std::string name = "bad";
};

// Standard error when the message comes once plenvar has gone on without a window.
std::string afterWindow(const std::string& message) { return kNoWindow + message + "\n"; }

// Every case expects status 1, parse errors included. A bad task set is an input error, not a
// usage error with status 2.
TEST(Entry, BadInputIsRefusedWithOneLineAndNoFiles) {
  // The keyword-length boundary. The 79-character keyword is accepted and only warned about as
  // unknown, and the 80-character one is refused.
  const std::string keyword79(79, 'k');
  const std::string keyword80(80, 'k');
  // The warning shows just the first 40 characters of an unknown keyword, followed by "...".
  const std::string unknown79 = "bad.in:1:1: warning: unknown keyword '" + std::string(40, 'k') +
                                "...' ignored; expected periodic, simple_sporadic_server, deferrable_server, "
                                "pooling_server, aperiodic or section\n";
  // The error comes at the second record. 99991 × 99989 = 9998000099 already passes the limit, and
  // the chart's width is ten times that, 99980000990 pixels.
  const std::string hyperperiod =
      "the hyperperiod of the periods reaches 9998000099 time units, a chart 99980000990 pixels wide; expected at "
      "most 214748364 time units, so that the chart's width fits an int";
  const std::vector<BadInput> cases = {
      {"missing file", Input::kMissing, "", afterWindow("Cannot open bad.in: No such file or directory")},
      {"read error", Input::kDirectory, "", afterWindow("Cannot read bad.in: Is a directory")},
      {"word for the period", Input::kFile, "periodic 5 1 255 0 0\nperiodic five 2 0 0 0\n",
       afterWindow("bad.in:2:10: error: expected a number for the period, got 'five'")},
      {"word for a colour", Input::kFile, "aperiodic 1 1 0 zero 0\n",
       afterWindow("bad.in:1:17: error: expected a whole number for the green component, got 'zero'")},
      {"colour beyond int", Input::kFile, "periodic 5 1 99999999999 0 0\n",
       afterWindow("bad.in:1:14: error: expected a whole number that fits an int for the red component, got "
                   "'99999999999'")},
      {"cut short in the colour", Input::kFile, "periodic 5 1 255 0 0\nperiodic 8 2 0 160",
       afterWindow("bad.in:2:19: error: expected the blue component, got the end of the file")},
      {"cut short after the keyword", Input::kFile, "periodic 5 1 255 0 0\nperiodic\n\n",
       afterWindow("bad.in:2:9: error: expected the period, got the end of the file")},
      {"keyword of 80 characters", Input::kFile, keyword79 + " 1 1 0 0 0\n" + keyword80 + " 1 1 0 0 0\n",
       kNoWindow + unknown79 + "bad.in:2:1: error: expected a keyword of at most 79 characters, got one of 80\n"},
      {"period truncating to 0", Input::kFile, "periodic 0.5 1 0 0 0\n",
       afterWindow("bad.in:1:10: error: expected a period of at least 1, got 0.5")},
      {"period beyond int", Input::kFile, "periodic 3e9 1 0 0 0\n",
       afterWindow("bad.in:1:10: error: expected a period of at most 2147483647, got 3e9, read as 3000000000 in single "
                   "precision")},
      {"nan period", Input::kFile, "periodic nan 1 0 0 0\n",
       afterWindow("bad.in:1:10: error: expected a finite number for the period, got 'nan'")},
      {"period overflowing to inf", Input::kFile, "periodic 1e39 1 0 0 0\n",
       afterWindow("bad.in:1:10: error: expected a finite number for the period, got '1e39'")},
      {"inf capacity", Input::kFile, "deferrable_server 5 inf 0 0 0\n",
       afterWindow("bad.in:1:21: error: expected a finite number for the capacity, got 'inf'")},
      {"-inf arrival", Input::kFile, "periodic 5 1 0 0 0\naperiodic -inf 1 0 0 0\n",
       afterWindow("bad.in:2:11: error: expected a finite number for the arrival time, got '-inf'")},
      {"NAN execution", Input::kFile, "periodic 5 1 0 0 0\naperiodic 1 NAN 0 0 0\n",
       afterWindow("bad.in:2:13: error: expected a finite number for the execution time, got 'NAN'")},
      {"nan in an ignored record", Input::kFile, "other 1 nan 0 0 0\n",
       afterWindow("bad.in:1:9: error: expected a finite number for the second number, got 'nan'")},
      {"NUL byte inside a field", Input::kFile, std::string("periodic 7\0garbage 1 0 0 0\n", 27),
       afterWindow("bad.in:1:11: error: a NUL byte, expected text")},
      {"period that single precision rounds up to 2^31", Input::kFile, "# one task\nperiodic 2147483647 1 0 0 0\n",
       afterWindow("bad.in:2:10: error: expected a period of at most 2147483647, got 2147483647, read as 2147483648 "
                   "in single precision")},
      {"nan colour", Input::kFile, "periodic 5 1 nan 0 0\n",
       afterWindow("bad.in:1:14: error: expected a whole number for the red component, got 'nan'")},
      // The response-time iteration would never end on (2, -1), (3, 1).
      {"negative computation time", Input::kFile, "periodic 2 -1 0 0 0\nperiodic 3 1 0 0 0\n",
       afterWindow("bad.in:1:12: error: expected a computation time of 0 or more, got -1")},
      {"negative capacity", Input::kFile, "periodic 3 1 0 0 0\npooling_server 4 -0.5 0 0 255\n",
       afterWindow("bad.in:2:18: error: expected a capacity of at least 0.1 (one tick), got -0.5")},
      {"hyperperiod too long for the chart", Input::kFile,
       "periodic 99991 1 0 0 0\nperiodic 99989 1 0 0 0\nperiodic 99971 1 0 0 0\n",
       afterWindow("bad.in:2:10: error: " + hyperperiod)},
  };
  // Each case runs in its own scratch directory, so one case's leftovers cannot reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    // For Input::kMissing neither branch runs, so bad.in does not exist.
    if (c.input == Input::kFile) writeFile(c.name + ".in", c.text);
    if (c.input == Input::kDirectory) {
      ASSERT_EQ(mkdir((c.name + ".in").c_str(), 0755), 0);
    }
    // Outputs of an earlier run are planted so the case can show that a refused run leaves them
    // untouched.
    writeFile(c.name + ".bmp", "image of an earlier run");
    writeFile(c.name + ".out", "report of an earlier run");
    // The snapshot is taken after planting, so only the run's own changes can make it differ.
    std::set<std::string> before = filesHere();
    // There is no -n, so every expected standard error starts with the note that no window opened.
    ProgramRun run = runPlenvar({c.name});
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    // No "Writting" line means no output was begun.
    EXPECT_EQ(run.out.find("Writting"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(c.name + ".bmp"), "image of an earlier run");
    EXPECT_EQ(readFile(c.name + ".out"), "report of an earlier run");
    // The same names before and after: no temporary or partial file is left behind.
    EXPECT_EQ(filesHere(), before);
  }
}

// A one-task set that runs cleanly.
const char* kGoodSet = "periodic 5 1 255 0 0\n";

// One TASKSET argument, the files made for it, and what the run must give.
struct FileArgument {
  const char* what;
  // A name with a slash gets its directory made first. Only one level is handled.
  std::vector<std::pair<std::string, std::string>> files;  // made first: name and text
  std::string argument;
  int status;
  std::string err;                   // all of standard error
  // Each output must exist and have its own "Writting" line.
  std::vector<std::string> written;  // outputs that must appear
};

// A TASKSET that names a file of its own is read when NAME.in does not
// exist; its outputs drop its extension. Otherwise NAME.in is read, and a
// file that cannot be opened is reported with the reason.
TEST(Entry, ArgumentThatNamesAFileIsRead) {
  // The status 2 message for an argument that, read as a task set, would be its own report.
  const std::string overItself = "plenvar: task set 'x.out' would write x.out over itself; expected outputs apart "
                                 "from every task-set file\nTry 'plenvar --help'.\n";
  // "neither exists" names easy.txt.in in its message, because NAME.in is what is opened last. "a
  // directory is not read" falls back to folder.in for the same reason.
  const std::vector<FileArgument> cases = {
      {"a file with another extension", {{"easy.txt", kGoodSet}}, "easy.txt", 0, "", {"easy.bmp", "easy.out"}},
      {"a path to a file without an extension", {{"sets/easy", kGoodSet}}, "sets/easy", 0, "",
       {"sets/easy.bmp", "sets/easy.out"}},
      {"NAME.in comes first", {{"both", "not a task set\n"}, {"both.in", kGoodSet}}, "both", 0, "",
       {"both.bmp", "both.out"}},
      {"neither exists", {}, "easy.txt", 1, "Cannot open easy.txt.in: No such file or directory\n", {}},
      {"a directory is not read", {{"folder/inside", kGoodSet}}, "folder", 1,
       "Cannot open folder.in: No such file or directory\n", {}},
      {"a file that would be its own report", {{"x.out", kGoodSet}}, "x.out", 2, overItself, {}},
  };
  // Each case runs in its own scratch directory.
  for (const FileArgument& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    for (const auto& [name, text] : c.files) {
      // Makes the directory of a name such as "sets/easy" before the file is written.
      std::size_t slash = name.find('/');
      if (slash != std::string::npos) mkdir(name.substr(0, slash).c_str(), 0755);
      writeFile(name, text);
    }
    // Compared later only for runs that must write nothing.
    std::set<std::string> before = filesHere();
    // -n keeps the window note out of standard error, so err holds only the case's own messages.
    ProgramRun run = runPlenvar({"-n", c.argument});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    for (const std::string& file : c.written) {
      EXPECT_TRUE(fileExists(file)) << file;
      // The path on the "Writting" line must match the output's path, directory included.
      EXPECT_NE(run.out.find("Writting " + file + "...\n"), std::string::npos) << run.out;
    }
    if (c.written.empty()) {
      EXPECT_EQ(filesHere(), before);
    }
    // Every input keeps its text, so x.out was not written over.
    for (const auto& [name, text] : c.files) EXPECT_EQ(readFile(name), text) << name;
  }
}

// One command line and how names must appear in what it prints.
struct ShownName {
  const char* what;
  // The task set made before the run; empty means none is made.
  std::string file;                     // a task set made first, "" for none
  std::string text;                     // its text
  std::vector<std::string> arguments;
  int status;
  // Matched with find, so an empty part matches any output.
  std::string outPart;                  // a part of standard output
  // The whole of standard error.
  std::string err;                      // all of standard error
};

// File names, -o, options and keywords reach standard output and error with
// their control characters escaped; an ordinary UTF-8 name is kept as it is.
TEST(Entry, NamesAreShownWithControlCharactersEscaped) {
  const std::string kTry = "Try 'plenvar --help'.\n";
  // Control bytes are shown as \x with two lowercase hex digits: ESC as \x1b, newline as \x0a, tab
  // as \x09. Bytes of multibyte UTF-8, such as those of "tâche", pass unchanged.
  const std::vector<ShownName> cases = {
      {"a task set that is missing", "", "", {"-n", "\x1b[31mred"}, 1, "",
       "Cannot open \\x1b[31mred.in: No such file or directory\n"},
      {"an error in a file named with a newline", "new\nline.in", "periodic five 1 0 0 0\n", {"-n", "new\nline"}, 1, "",
       "new\\x0aline.in:1:10: error: expected a number for the period, got 'five'\n"},
      {"the Writting lines", "tab\tname.in", kGoodSet, {"-n", "tab\tname"}, 0,
       "Writting tab\\x09name.bmp...\nWritting tab\\x09name.out...\n", ""},
      {"an ordinary UTF-8 name", "t\xc3\xa2" "che.in", kGoodSet, {"-n", "t\xc3\xa2" "che"}, 0,
       "Writting t\xc3\xa2" "che.bmp...\nWritting t\xc3\xa2" "che.out...\n", ""},
      {"an -o that is no directory", "", "", {"-n", "-o", "no\x1bwhere", "x"}, 2, "",
       "plenvar: --output-dir: expected an existing directory, got 'no\\x1bwhere'\n" + kTry},
      {"an unknown option", "", "", {"-n", "--\x1b[2J"}, 2, "",
       "plenvar: The following argument was not expected: --\\x1b[2J\n" + kTry},
      {"a keyword in the record echo", "echo.in", "\x1b[2Jx 1 1 0 0 0\nperiodic 5 1 0 0 0\n", {"-n", "echo"}, 0,
       "<\\x1b[2Jx:1.0:1.0:0,0,0>\n<periodic:5.0:1.0:0,0,0>\n",
       "echo.in:1:1: warning: unknown keyword '\\x1b[2Jx' ignored; expected periodic, simple_sporadic_server, "
       "deferrable_server, pooling_server, aperiodic or section\n"},
  };
  // Each case runs in its own scratch directory.
  for (const ShownName& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    // Cases that need no file on disk skip this.
    if (!c.file.empty()) writeFile(c.file, c.text);
    ProgramRun run = runPlenvar(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Only a part of standard output is checked, since the rest is ordinary run output.
    EXPECT_NE(run.out.find(c.outPart), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
}

// The name's length has no limit of its own.
TEST(Entry, LongBaseNameRuns) {
  ScratchDirectory scratch;
  // 200 characters, with the extensions added on top, with nothing shortened.
  const std::string name(200, 'n');
  writeFile(name + ".in", "periodic 5 1 255 0 0\n");
  // -n keeps the window note from making the status or standard error depend on a display.
  ProgramRun run = runPlenvar({"-n", name});
  EXPECT_EQ(run.status, 0) << run.err;
  // Both outputs must appear under the full 200-character name.
  EXPECT_TRUE(fileExists(name + ".bmp"));
  EXPECT_TRUE(fileExists(name + ".out"));
}

}  // namespace
