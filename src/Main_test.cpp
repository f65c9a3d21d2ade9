// The program entry as a user meets it: one line on standard error for every
// kind of bad input, with status 1 and the output files of an earlier run
// left as they were.
#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include "TestSupport.h"

namespace {


// Names in the current directory other than "." and "..", sorted by the set; if the directory
// cannot be opened the set is empty, so comparing two calls then proves nothing.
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

// One input that plenvar must refuse, checked against the exact text it prints on standard error.
struct BadInput {
  const char* what;
  Input input;
  std::string text;
  std::string err;  // all of standard error
  // The base name the expected messages assume, which is why each of them cites bad.in.
  std::string name = "bad";
};

// Standard error when the message comes once plenvar has gone on without a window.
std::string afterWindow(const std::string& message) { return kNoWindow + message + "\n"; }

// Each case runs in a fresh scratch directory that already holds the outputs of an earlier run. A
// refusal must exit with 1 and never print the "Writting" line that OutputFile::replace prints on
// success. It must also leave both old files byte for byte and neither add nor remove any file.
TEST(Entry, BadInputIsRefusedWithOneLineAndNoFiles) {
  // A 79-character keyword is only warned about and skipped, while one of 80 is refused, so the
  // pair pins the limit at 79.
  const std::string keyword79(79, 'k');
  const std::string keyword80(80, 'k');
  // The warning quotes just the first 40 characters of the unknown keyword, followed by "...".
  const std::string unknown79 = "bad.in:1:1: warning: unknown keyword '" + std::string(40, 'k') +
                                "...' ignored; expected periodic, simple_sporadic_server, deferrable_server, "
                                "pooling_server or aperiodic\n";
  const std::string hyperperiod =
      "the hyperperiod of the periods reaches 9998000099 time units, a chart 99980000990 pixels wide; expected at "
      "most 214748364 time units, so that the chart's width fits an int";
  // Positions are line:column, with the column 1-based at the start of the offending field. For
  // example, 'five' in "periodic five" starts at column 10.
  const std::vector<BadInput> cases = {
      {"missing file", Input::kMissing, "", afterWindow("Cannot open bad.in")},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    // kFile writes the text and kDirectory puts a directory where the input should be, so opening
    // succeeds but reading fails. kMissing leaves no input at all.
    if (c.input == Input::kFile) writeFile(c.name + ".in", c.text);
    if (c.input == Input::kDirectory) {
      ASSERT_EQ(mkdir((c.name + ".in").c_str(), 0755), 0);
    }
    // Sentinel contents that any write, even a partial one, would change.
    writeFile(c.name + ".bmp", "image of an earlier run");
    writeFile(c.name + ".out", "report of an earlier run");
    // The snapshot is taken after the sentinels are in place, so a temporary file left behind by a
    // failed run would show up as a difference at the end.
    std::set<std::string> before = filesHere();
    ProgramRun run = runPlenvar({c.name});
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("Writting"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(c.name + ".bmp"), "image of an earlier run");
    EXPECT_EQ(readFile(c.name + ".out"), "report of an earlier run");
    EXPECT_EQ(filesHere(), before);
  }
}

// The name's length has no limit of its own.
TEST(Entry, LongBaseNameRuns) {
  // The base name alone is 200 characters, and each output file adds its own extension. The run
  // must still succeed and write both files.
  ScratchDirectory scratch;
  const std::string name(200, 'n');
  writeFile(name + ".in", "periodic 5 1 255 0 0\n");
  ProgramRun run = runPlenvar({"-n", name});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fileExists(name + ".bmp"));
  EXPECT_TRUE(fileExists(name + ".out"));
}

}  // namespace
