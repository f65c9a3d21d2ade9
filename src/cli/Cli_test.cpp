// The command line as a user meets it: every option, every usage error, the
// ways of naming a task set, several task sets and the output directory, each
// run through the real binary with its status, standard output, standard
// error and the files it leaves. Task sets that would write the same files
// are refused before any runs.
#include <sys/stat.h>
#include <unistd.h>

#include "testing/TestSupport.h"

namespace {

// The task set every case runs, with the output a plain `plenvar -n set` gives.
const std::string kCases = std::string(PLENVAR_SOURCE_DIR) + "/tests/cases/";
// Base name of the task set most cases run. Its .in is copied from tests/cases into each scratch
// directory, and its .stdout and .out there are the expected outputs.
const std::string kSet = "equal_periods";

// The expected output is read again on each call. Standard output is compared whole, so a run of
// two sets expects two of these joined in the order the sets were named.
std::string setStdout() { return readFile(kCases + kSet + ".stdout"); }

// A set that misses deadlines, its output and its miss line.
const std::string kMissSet = "sched_rta_fails";
// The expected standard output of the set that misses deadlines, read again on each call.
std::string missStdout() { return readFile(kCases + kMissSet + ".stdout"); }
// Written without a prefix. A single set gets "plenvar: " before it, and a run of two sets gets
// "plenvar: NAME.in: ", so one constant serves both shapes.
const std::string kMissLine =
    "T2 (6, 3.0) missed the deadline of 8 of its 17 jobs; the first missed job was released at 0.0\n";
// Used only where two sets run without -n. Each set then gets its own note, prefixed with that
// set's name.
const std::string kWindowNote = "cannot open the window (no display); going on without it\n";

// The standard output of the task set when its files are written under prefix.
std::string setStdoutWrittenTo(const std::string& prefix) {
  // The output for a plain run, whose "Writting" lines are then given the directory prefix.
  std::string text = setStdout();
  // The trailing dot makes only the "Writting NAME.ext" lines match. For example, prefix
  // "outputs/" turns "Writting equal_periods.bmp" into "Writting outputs/equal_periods.bmp".
  const std::string plain = "Writting " + kSet + ".";
  // The search resumes one past the match. The replacement still starts with "Writting " at the
  // same place, so it is not matched again.
  for (std::size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + 1)) {
    text.replace(at, plain.size(), "Writting " + prefix + kSet + ".");
  }
  return text;
}

// The line that ends every usage error, the ones with status 2.
const std::string kTry = "Try 'plenvar --help'.\n";
// No case creates "missing", so naming it always gives this line and status 1.
const std::string kMissing = "Cannot open missing.in: No such file or directory\n";

// A long directory, so that the absolute path is far beyond the old limit of
// 29 characters.
const std::string kLongDirectory = "a-directory-whose-name-is-long-enough";

// One command line and everything its run must leave behind.
struct CommandLine {
  // Shown by SCOPED_TRACE, so a failure names its case.
  const char* what;
  std::vector<std::string> arguments;  // "@" stands for the scratch directory's absolute path
  // The expected exit status.
  int status;
  std::string out;                     // all of standard output
  std::string err;                     // all of standard error
  // Each file must exist afterwards. Those ending in .out are also compared byte for byte with the
  // tests/cases file of the same base name. An empty list instead checks that no report appeared.
  std::vector<std::string> written;    // files that must appear, relative to the scratch directory
};

// The usage error of two task sets, named as given, that would both write file.
std::string bothWrite(const std::string& taskSets, const std::string& file) {
  // Callers pass taskSets already quoted, as "'a' and 'b'". file is the first clashing output: the
  // .bmp, or the .out under --no-bmp.
  return "plenvar: task sets " + taskSets + " would both write " + file +
         "; expected each task set to write files of its own\n" + kTry;
}

// The table is built anew on each call and drives EveryLineGivesItsStatusOutputAndFiles.
std::vector<CommandLine> commandLines() {
  // Local copies that keep the table's lines short.
  const std::string set = kSet;
  const std::string miss = kMissSet;
  // Printed on standard output with status 1 for a bare plenvar, unlike the status 2 of usage
  // errors.
  const std::string usage = "Usage: plenvar namefile (without .in, just name)\n\n";
  return {
      {"no argument: the historical usage", {}, 1, usage, "", {}},
      {"NAME with a display missing: the note", {set}, 0, setStdout(), kNoWindow, {set + ".bmp", set + ".out"}},
      {"-n: no note", {"-n", set}, 0, setStdout(), "", {set + ".bmp", set + ".out"}},
      {"--no-window", {"--no-window", set}, 0, setStdout(), "", {set + ".bmp", set + ".out"}},
      {"-q silences the note", {"-q", set}, 0, setStdout(), "", {set + ".bmp", set + ".out"}},
      {"--quiet keeps errors", {"--quiet", "missing"}, 1, "", kMissing, {}},
      {"NAME.in", {"-n", set + ".in"}, 0, setStdout(), "", {set + ".bmp", set + ".out"}},
      {"a relative path", {"-n", kLongDirectory + "/" + set}, 0, setStdoutWrittenTo(kLongDirectory + "/"), "",
       {kLongDirectory + "/" + set + ".bmp", kLongDirectory + "/" + set + ".out"}},
      {"a long absolute path to NAME.in", {"-n", "@/" + kLongDirectory + "/" + set + ".in"}, 0,
       setStdoutWrittenTo("@/" + kLongDirectory + "/"), "",
       {kLongDirectory + "/" + set + ".bmp", kLongDirectory + "/" + set + ".out"}},
      {"-o DIR", {"-n", "-o", "outputs", set}, 0, setStdoutWrittenTo("outputs/"), "",
       {"outputs/" + set + ".bmp", "outputs/" + set + ".out"}},
      {"--output-dir DIR/ after a path", {"-n", kLongDirectory + "/" + set, "--output-dir", "outputs/"}, 0,
       setStdoutWrittenTo("outputs/"), "", {"outputs/" + set + ".bmp", "outputs/" + set + ".out"}},
      {"two sets", {"-n", set, kLongDirectory + "/" + set}, 0, setStdout() + setStdoutWrittenTo(kLongDirectory + "/"),
       "", {set + ".bmp", set + ".out", kLongDirectory + "/" + set + ".bmp", kLongDirectory + "/" + set + ".out"}},
      {"NAME and NAME.in write the same files", {"-n", set, set + ".in"}, 2, "",
       bothWrite("'" + set + "' and '" + set + ".in'", set + ".bmp"), {}},
      {"-o gives two sets of one name the same files", {"-n", "-o", "outputs", set, kLongDirectory + "/" + set}, 2,
       "", bothWrite("'" + set + "' and '" + kLongDirectory + "/" + set + "'", "outputs/" + set + ".bmp"), {}},
      {"--no-bmp: the reports clash", {"-n", "--no-bmp", set, set + ".in"}, 2, "",
       bothWrite("'" + set + "' and '" + set + ".in'", set + ".out"), {}},
      {"the same directory through ..", {"-n", set, "outputs/../" + set}, 2, "",
       bothWrite("'" + set + "' and 'outputs/../" + set + "'", "outputs/../" + set + ".bmp"), {}},
      {"the same directory through a link", {"-n", kLongDirectory + "/" + set, "alias/" + set}, 2, "",
       bothWrite("'" + kLongDirectory + "/" + set + "' and 'alias/" + set + "'", "alias/" + set + ".bmp"), {}},
      {"a failing set does not stop the next", {"-n", "missing", set}, 1, setStdout(), kMissing,
       {set + ".bmp", set + ".out"}},
      {"a failing set after a good one", {"-n", set, "missing"}, 1, setStdout(), kMissing,
       {set + ".bmp", set + ".out"}},
      {"one set's miss line names no set", {"-n", miss}, 0, missStdout(), "plenvar: " + kMissLine,
       {miss + ".bmp", miss + ".out"}},
      {"--fail-on-miss: status 3 after a miss", {"-n", "--fail-on-miss", miss}, 3, missStdout(),
       "plenvar: " + kMissLine, {miss + ".bmp", miss + ".out"}},
      {"--fail-on-miss: status 0 without one", {"-n", "--fail-on-miss", set}, 0, setStdout(), "",
       {set + ".bmp", set + ".out"}},
      {"--fail-on-miss with -q: status 3, nothing said", {"-n", "-q", "--fail-on-miss", miss}, 3, missStdout(), "",
       {miss + ".bmp", miss + ".out"}},
      {"two sets: the miss line names its set", {"-n", set, miss}, 0, setStdout() + missStdout(),
       "plenvar: " + miss + ".in: " + kMissLine, {set + ".out", miss + ".out"}},
      {"two sets: the window notes name theirs", {set, miss + ".in"}, 0, setStdout() + missStdout(),
       "plenvar: " + set + ".in: " + kWindowNote + "plenvar: " + miss + ".in: " + kWindowNote + "plenvar: " + miss +
           ".in: " + kMissLine,
       {set + ".out", miss + ".out"}},
      {"--fail-on-miss: a miss in the first of two sets", {"-n", "--fail-on-miss", miss, set}, 3,
       missStdout() + setStdout(), "plenvar: " + miss + ".in: " + kMissLine, {set + ".out", miss + ".out"}},
      {"--fail-on-miss: an error wins over a miss", {"-n", "--fail-on-miss", miss, "missing"}, 1, missStdout(),
       "plenvar: " + miss + ".in: " + kMissLine + kMissing, {miss + ".out"}},
      {"-V", {"-V"}, 0, "plenvar " PLENVAR_VERSION "\n", "", {}},
      {"--version", {"--version", set}, 0, "plenvar " PLENVAR_VERSION "\n", "", {}},
      {"an unknown option", {"--frobnicate", set}, 2, "",
       "plenvar: The following argument was not expected: --frobnicate\n" + kTry, {}},
      {"-o without its value", {"-n", "-o"}, 2, "", "plenvar: --output-dir: 1 required DIR missing\n" + kTry, {}},
      {"no TASKSET", {"-n"}, 2, "", "plenvar: TASKSET is required\n" + kTry, {}},
      {"-o DIR missing", {"-o", "nowhere", set}, 2, "",
       "plenvar: --output-dir: expected an existing directory, got 'nowhere'\n" + kTry, {}},
      {"--policy of no policy", {"-n", "--policy", "lifo", set}, 2, "",
       "plenvar: --policy: lifo not in {rm,dm,edf}\n" + kTry, {}},
      {"--protocol of no protocol", {"-n", "--protocol", "hlp", set}, 2, "",
       "plenvar: --protocol: hlp not in {none,pip,pcp,srp}\n" + kTry, {}},
      {"--protocol pcp under edf", {"-n", "--policy", "edf", "--protocol", "pcp", set}, 2, "",
       "plenvar: --protocol: pcp applies to fixed priorities, not to --policy edf; expected none or srp\n" + kTry, {}},
      {"--protocol pip under edf, edf given last", {"-n", "--protocol", "pip", "--policy", "edf", set}, 2, "",
       "plenvar: --protocol: pip applies to fixed priorities, not to --policy edf; expected none or srp\n" + kTry, {}},
      {"-o a file", {"-o", set + ".in", set}, 2, "",
       "plenvar: --output-dir: expected an existing directory, got '" + set + ".in'\n" + kTry, {}},
  };
}

// Replaces every '@' with the scratch path. The search resumes after the inserted text, so an '@'
// inside the path itself is left alone. For example, "@/a/x.in" with scratch "/tmp/s" becomes
// "/tmp/s/a/x.in".
std::string withScratch(std::string text, const std::string& scratch) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + scratch.size())) {
    text.replace(at, 1, scratch);
  }
  return text;
}

// Every case gets a fresh scratch directory with the same layout: both task sets, a copy of
// kSet.in inside kLongDirectory, an empty outputs directory, and alias linked to kLongDirectory.
// The clash cases through ".." and through a link depend on that layout.
TEST(CommandLine, EveryLineGivesItsStatusOutputAndFiles) {
  for (const auto& c : commandLines()) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    std::string input = readFile(kCases + kSet + ".in");
    writeFile(kSet + ".in", input);
    writeFile(kMissSet + ".in", readFile(kCases + kMissSet + ".in"));
    // ASSERT ends the case at a failed setup step, because every expectation after it would be
    // meaningless.
    ASSERT_EQ(mkdir(kLongDirectory.c_str(), 0755), 0);
    writeFile(kLongDirectory + "/" + kSet + ".in", input);
    ASSERT_EQ(mkdir("outputs", 0755), 0);
    // The link's target is relative, so it resolves inside the scratch directory. "alias/NAME" and
    // "kLongDirectory/NAME" then spell one file two ways.
    ASSERT_EQ(symlink(kLongDirectory.c_str(), "alias"), 0);
    std::vector<std::string> arguments;
    // '@' is expanded in the arguments and in the expected standard output only.
    for (const auto& argument : c.arguments) arguments.push_back(withScratch(argument, scratch.path));
    ProgramRun run = runPlenvar(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, withScratch(c.out, scratch.path));
    // Standard error is compared as written: no case puts '@' in it.
    EXPECT_EQ(run.err, c.err);
    for (const auto& file : c.written) EXPECT_TRUE(fileExists(file)) << file;
    // A refused run must leave no report, neither in the current directory nor under outputs.
    if (c.written.empty()) {
      EXPECT_FALSE(fileExists(kSet + ".out") || fileExists("outputs/" + kSet + ".out"));
    }
    for (const auto& file : c.written) {
      // Only reports are compared by content. Images are only checked for existence, and the size
      // guard keeps compare inside the string.
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".out") == 0) {
        // With no slash, find_last_of gives npos and adding 1 wraps to 0, so the whole name is
        // used. For example, "outputs/equal_periods.out" gives "equal_periods.out".
        std::string name = file.substr(file.find_last_of('/') + 1);
        EXPECT_EQ(readFile(file), readFile(kCases + name)) << file;
      }
    }
  }
}

// The extra argument names no file. Status 0 with an empty standard error shows that help answers
// before any task set is read.
TEST(CommandLine, HelpListsEveryOptionByGroupOnStandardOutput) {
  ScratchDirectory scratch;
  for (const char* flag : {"-h", "--help"}) {
    SCOPED_TRACE(flag);
    ProgramRun run = runPlenvar({flag, "ignored"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Usage: plenvar [OPTIONS] [TASKSET...] [SUBCOMMAND]\n"), std::string::npos) << run.out;
    // Each line must appear after the one before it. On a miss, previous is kept, so one missing
    // line does not also fail the order of the next.
    std::size_t previous = 0;
    for (const char* line : {"Information:\n  -h,--help", "  -V,--version", "Outputs:\n  -o,--output-dir DIR",
                             "Display:\n  -n,--no-window", "Messages:\n  -q,--quiet", "  --fail-on-miss"}) {
      std::size_t at = run.out.find(line);
      EXPECT_NE(at, std::string::npos) << line << " is missing from\n" << run.out;
      EXPECT_GT(at, previous) << line << " is out of order";
      previous = at == std::string::npos ? previous : at;
    }
  }
}

}  // namespace
