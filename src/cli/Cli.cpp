/*
 * Builds plenvar's CLI11 command line, parses it into `settings`, and turns each outcome into a
 * status for the caller. `parse` builds a fresh app through `makeApp`, which gives the help
 * formatter, then `describe`'s options and the experiment subcommand; each option writes straight
 * into a `settings` field or through a lambda that holds `settings` by reference. After CLI11 has
 * parsed, `parse` checks the combinations that CLI11 cannot express. Help and version return
 * CLI11's own exit code, any other parse error returns `usageError`'s 2, and success returns
 * `kRun`.
 */
#include "cli/Cli.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Format.h"

namespace {

// Help groups, by purpose. A new option joins one of them, or a new one.
const char* const kOutputs = "Outputs";
const char* const kDisplay = "Display";
const char* const kMessages = "Messages";
const char* const kSimulation = "Simulation";
const char* const kInformation = "Information";

const char* const kDescription =
    "Simulates rate-monotonic scheduling of each task set, judges it with the\n"
    "utilisation-bound and response-time tests, shows its Gantt chart in a\n"
    "window until Escape, and writes NAME.bmp (the chart) and NAME.out (the\n"
    "report) beside NAME.in.";

// The historical usage line of a bare `plenvar`, kept for scripts.
const char* const kBareUsage = "Usage: plenvar namefile (without .in, just name)\n\n";

// -o must name a directory that exists: outputs are never written into a
// directory that plenvar would have to make.
std::string existingDirectory(std::string& path) {
  struct stat status;
  // `stat` follows symbolic links, so a link to a directory is accepted. An empty string tells
  // CLI11 the value is valid, and any other text is its error message.
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "";
  return "expected an existing directory, got '" + path + "'";
}

// CLI11 2.1 puts no empty line after the description and two between option
// groups; one each reads better.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    return CLI::Formatter::make_description(app) + "\n";
  }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_help(app, name, mode);
    // The search restarts at the same position after each erase, so longer runs shrink one newline
    // at a time: four newlines become three, and then two.
    for (std::size_t at = text.find("\n\n\n"); at != std::string::npos; at = text.find("\n\n\n", at)) {
      text.erase(at, 1);
    }
    return text;
  }
};

void describe(CLI::App& app, Settings& settings) {
  app.set_help_flag("-h,--help", "Print this help and exit")->group(kInformation);
  app.set_version_flag("-V,--version", "plenvar " PLENVAR_VERSION, "Print the version and exit")->group(kInformation);
  // An empty type name keeps a type word out of the help line of TASKSET. Nothing marks it
  // required, because `experiment` runs without one; `parse` checks for it after parsing.
  app.add_option("TASKSET", settings.taskSets, "NAME, NAME.in, or a path to either; run one after another")
      ->type_name("");
  app.add_option("-o,--output-dir", settings.outputDir, "Write NAME.bmp and NAME.out into DIR, not beside NAME.in")
      ->type_name("DIR")
      ->check(CLI::Validator(existingDirectory, ""))
      ->group(kOutputs);
  app.add_flag("--json", settings.outputs.json, "Also write NAME.json: every job and request as data")->group(kOutputs);
  app.add_flag("--png", settings.outputs.png, "Also write NAME.png: the chart's pixels, compressed")->group(kOutputs);
  app.add_flag("--html", settings.outputs.html, "Also write NAME.html: an interactive chart")->group(kOutputs);
  // The count that CLI11 passes is ignored, so giving the flag once or several times only clears
  // `bmp`.
  app.add_flag("--no-bmp", [&settings](std::int64_t) { settings.outputs.bmp = false; }, "Do not write NAME.bmp")
      ->group(kOutputs);
  app.add_flag("--exact-clock", settings.exactClock, "Count time in exact tenths, not the drifting float clock")
      ->group(kSimulation);
  app.add_option_function<std::string>(
         "--policy", [&settings](const std::string& name) { policyOfName(name, settings.policy); },
         "Scheduling policy: rm (default), dm or edf; see the manual")
      ->type_name("P")
      ->check(CLI::IsMember({"rm", "dm", "edf"}).description(""))
      ->group(kSimulation);
  app.add_option_function<std::string>(
         "--protocol", [&settings](const std::string& name) { protocolOfName(name, settings.protocol); },
         "Section locking: none (default), pip, pcp or srp")
      ->type_name("P")
      ->check(CLI::IsMember({"none", "pip", "pcp", "srp"}).description(""))
      ->group(kSimulation);
  app.add_flag("-n,--no-window", settings.noWindow, "Never open a window; write the files at once")->group(kDisplay);
  app.add_flag("-q,--quiet", settings.quiet, "No warnings or notes on standard error (errors still)")
      ->group(kMessages);
  app.add_flag("--fail-on-miss", settings.failOnMiss, "End with status 3 when a deadline was missed (errors win)")
      ->group(kMessages);
}

}  // namespace

std::unique_ptr<CLI::App> Cli::makeApp(Settings& settings) {
  auto app = std::make_unique<CLI::App>(kDescription, "plenvar");
  auto formatter = std::make_shared<HelpFormatter>();
  // The column width 24 sets the width of the option-name column in --help.
  formatter->column_width(24);
  app->formatter(formatter);
  describe(*app, settings);
  addExperimentCommand(*app, settings.experimentOptions);
  return app;
}

int Cli::parse(int argc, char** argv) {
  // A bare `plenvar` prints the usage line and returns 1 without building the app, so no CLI11
  // message appears.
  if (argc <= 1) {
    std::printf("%s", kBareUsage);
    return 1;
  }
  std::unique_ptr<CLI::App> app = makeApp(settings);
  try {
    app->parse(argc, argv);
    settings.experiment = app->got_subcommand("experiment");
    // This check comes after `parse` so that the experiment subcommand can run without a task set.
    if (!settings.experiment && settings.taskSets.empty()) throw CLI::RequiredError("TASKSET");
    // The protocol and policy are each valid alone, so only their pairing is checked here. Its
    // message names the protocol given and the two protocols that go with edf.
    if (!protocolAppliesTo(settings.protocol, settings.policy)) {
      throw CLI::ValidationError("--protocol", format("%s applies to fixed priorities, not to --policy edf; expected "
                                                      "none or srp",
                                                      protocolName(settings.protocol)));
    }
    if (settings.experiment && !settings.taskSets.empty()) {
      throw CLI::ValidationError("TASKSET", "experiment makes its own task sets; expected no task set before it");
    }
  } catch (const CLI::ParseError& error) {
    // Help and the version are "errors" of exit code 0; CLI11 prints them.
    if (error.get_exit_code() == 0) return app->exit(error);
    // CLI11 quotes arguments as they were given, escape sequences included.
    return usageError(printable(error.what()));
  }
  // `kRun` tells the caller that `settings` is complete and the run should go on.
  return kRun;
}

int Cli::usageError(const std::string& problem) {
  // Every usage error ends with status 2 and a pointer to --help on standard error.
  std::fprintf(stderr, "plenvar: %s\nTry 'plenvar --help'.\n", problem.c_str());
  return 2;
}
