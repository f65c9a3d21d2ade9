// The bash completion made from plenvar's own command line, run in bash on
// what a user types: which command is being typed, what follows an option
// that takes a value, and what goes where a task set or subcommand may.
#include "cli/BashCompletion.h"

#include <CLI/CLI.hpp>

#include "cli/Cli.h"
#include "testing/TestSupport.h"

namespace {

// What the completion offers for the words typed, the last one being
// completed, one a line in sorted order; run in the directory files.
std::string offered(const std::string& script, const std::string& typed) {
  writeFile("completion.bash", script);
  std::string command = "bash -c 'source ./completion.bash; cd files; read -ra COMP_WORDS <<<\"$1\"; "
                        "[[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                        "_plenvar; for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done | LC_ALL=C sort' _ '" +
                        typed + "' >offered.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return readFile("offered.txt");
}

TEST(BashCompletion, CompletesEachCommandAndEachKindOfValue) {
  const struct {
    const char* typed;
    const char* offered;
  } cases[] = {
      {"plenvar ", "a.in\nexperiment\nsub\n"},
      {"plenvar exp", "experiment\n"},
      {"plenvar --output-dir ", "sub\n"},
      {"plenvar -o s", "sub\n"},
      // experiment as -o's value is a directory, not the subcommand.
      {"plenvar -o experiment ", "a.in\nexperiment\nsub\n"},
      {"plenvar -n --fail-on", "--fail-on-miss\n"},
      {"plenvar --exa", "--exact-clock\n"},
      {"plenvar experiment --seed", "--seed\n"},
      {"plenvar experiment --seed ", ""},
      {"plenvar -n experiment --tasks ", ""},
      {"plenvar experiment ", ""},
      {"plenvar experiment --output ", "a.in\nb.csv\nsub\n"},
      {"plenvar experiment --merge a.in ", "a.in\nb.csv\nsub\n"},
      {"plenvar experiment --merge a.in --seed ", ""},
      {"plenvar experiment --fail-on", ""},
  };
  Settings settings;
  std::string script = bashCompletion(*Cli::makeApp(settings), {{"TASKSET", "*.in"}});
  ScratchDirectory scratch;
  ASSERT_EQ(std::system("mkdir -p files/sub"), 0);
  writeFile("files/a.in", "");
  writeFile("files/b.csv", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(offered(script, c.typed), c.offered);
  }
}

// The options offered after "-" are exactly those of the definitions, for
// the program and for its subcommand.
TEST(BashCompletion, OffersEveryOptionAfterADash) {
  CLI::App app("a test command", "plenvar");
  app.add_flag("-q,--quiet", "");
  app.add_option("-d,--directory", "")->type_name("DIR");
  app.add_option("--count", "")->type_name("INT");
  app.add_option("--hidden", "")->group("");
  app.add_option("NAME", "");
  CLI::App* sub = app.add_subcommand("sub", "a subcommand");
  sub->add_option("--files", "")->type_name("FILES")->expected(1, -1);
  std::string script = bashCompletion(app, {});
  ScratchDirectory scratch;
  ASSERT_EQ(std::system("mkdir files"), 0);
  EXPECT_EQ(offered(script, "plenvar -"), "--count\n--directory\n--help\n--quiet\n-d\n-h\n-q\n");
  EXPECT_EQ(offered(script, "plenvar sub -"), "--files\n--help\n-h\n");
}

}  // namespace
