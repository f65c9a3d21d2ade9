/*
 * Turns the options of a run into the settings line at the top of its CSV, and turns such a line
 * back into options. The constructor records each option that shapes the sets as an option and
 * value pair, in a fixed order. line() joins the pairs after the start and the command word, and
 * parse() splits a line back into pairs. options() feeds the pairs through the program's own
 * experiment command parser. parse() keeps a line only when settings rebuilt from those options
 * give the same pairs. difference() compares the version first, then the pairs one index at a
 * time.
 */
#include "experiment/ExperimentSettings.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "experiment/ExperimentCsv.h"
#include "base/Format.h"
#include "input/TaskSetFile.h"

namespace {

// Ends with a space, so line() puts no separator before the version, and parse() removes the space
// along with the prefix.
const std::string kStart = "# plenvar ";
const std::string kCommand = "experiment";

}  // namespace

ExperimentSettings::ExperimentSettings(const ExperimentOptions& options) : version(PLENVAR_VERSION) {
  // These five pairs always come first and in this order. parse() and difference() compare the
  // pairs by position, so this order is part of the format.
  values = {{"--tasks", std::to_string(options.tasks)},
            {"--utilisation-from", shortestDouble(options.utilisationFrom)},
            {"--utilisation-to", shortestDouble(options.utilisationTo)},
            {"--utilisation-step", shortestDouble(options.utilisationStep)},
            {"--sets", std::to_string(options.sets)}};
  // A positive hyperperiod stands for the periods; otherwise the range and granularity do. For
  // example, periods {20, 200, 10, 0} has hyperperiod 0 and gives --periods 20:200 --granularity
  // 10.
  if (options.periods.hyperperiod > 0) {
    values.emplace_back("--hyperperiod", std::to_string(options.periods.hyperperiod));
  } else {
    values.emplace_back("--periods",
                        std::to_string(options.periods.shortest) + ":" + std::to_string(options.periods.longest));
    values.emplace_back("--granularity", std::to_string(options.periods.granularity));
  }
  // Written only when the policies are anything other than rm alone, joined by commas in their
  // given order: {edf, rm} gives edf,rm.
  if (options.policies != std::vector<Policy>{Policy::kRm}) {
    std::string names;
    for (Policy policy : options.policies) names += (names.empty() ? "" : ",") + std::string(policyName(policy));
    values.emplace_back("--policy", names);
  }
  if (options.deadlines.drawn()) {
    values.emplace_back("--deadlines",
                        shortestDouble(options.deadlines.least) + ":" + shortestDouble(options.deadlines.most));
  }
  // The seed is always the last pair, after any optional ones.
  values.emplace_back("--seed", std::to_string(options.seed));
}

ExperimentSettings ExperimentSettings::parse(const std::string& line) {
  // A line without the prefix gives an empty stream, so reading the version below fails and the
  // same message is thrown.
  std::istringstream words(line.compare(0, kStart.size(), kStart) == 0 ? line.substr(kStart.size()) : "");
  ExperimentSettings settings;
  std::string command;
  // The version can be any word; it is never checked against this build's own.
  if (!(words >> settings.version >> command) || command != kCommand) {
    throw std::invalid_argument(format("%s is not a settings line; expected '%sVERSION %s OPTIONS...'",
                                       TaskSetFile::quoted(line).c_str(), kStart.c_str(), kCommand.c_str()));
  }
  // Options are read two words at a time, so a trailing option with no value is refused.
  for (std::string option, value; words >> option;) {
    if (!(words >> value)) {
      throw std::invalid_argument(format("the settings line ends after %s; expected its value",
                                         TaskSetFile::quoted(option).c_str()));
    }
    settings.values.emplace_back(option, value);
  }
  // Only the line this program writes for some run: no other option, order
  // or spelling of a value.
  ExperimentSettings canonical(settings.options());
  // options() has already thrown for an unknown option or a refused value. This comparison refuses
  // what the parser accepted but this code would not write: extra pairs, another order, or another
  // spelling such as 0.50 for 0.5. Only the pairs are compared, so the version that was read is
  // kept.
  if (canonical.values != settings.values) {
    throw std::invalid_argument(format("the settings line is not as plenvar writes it; expected '%s'",
                                       canonical.line().c_str()));
  }
  return settings;
}

std::string ExperimentSettings::line() const {
  std::string text = kStart + version + " " + kCommand;
  // parse() splits on whitespace, so each value must be a single word to be read back as the same
  // pair.
  for (const auto& [option, value] : values) text += " " + option + " " + value;
  return text;
}

ExperimentOptions ExperimentSettings::options() const {
  ExperimentOptions options;
  CLI::App app;
  addExperimentCommand(app, options);
  // The command word comes first, so the parser selects the experiment subcommand.
  std::vector<std::string> words = {kCommand};
  for (const auto& [option, value] : values) words.insert(words.end(), {option, value});
  std::reverse(words.begin(), words.end());  // CLI11 takes them last first
  try {
    app.parse(words);
  } catch (const CLI::ParseError& error) {
    // The message of the command parser is kept. For an unknown option, for example, it lists the
    // words in reverse: "red --colour".
    throw std::invalid_argument(format("the settings line has %s", error.what()));
  }
  return options;
}

std::string ExperimentSettings::difference(const ExperimentSettings& other, const std::string& here,
                                           const std::string& there) const {
  // A version mismatch is reported on its own, before any pair is compared.
  if (version != other.version) {
    return format("%s was written by plenvar %s but %s by plenvar %s", here.c_str(), version.c_str(), there.c_str(),
                  other.version.c_str());
  }
  // Walks to the end of the longer list. A side that has run out shows "no more settings", so a
  // missing trailing pair still counts as a difference.
  std::size_t count = std::max(values.size(), other.values.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto shown = [i](const ExperimentSettings& settings) {
      if (i >= settings.values.size()) return std::string("no more settings");
      return TaskSetFile::shown(settings.values[i].first) + " " + TaskSetFile::shown(settings.values[i].second);
    };
    // Only the first differing index is reported. Defaults compared with a run that adds --policy
    // first differ at index 5: --policy edf,rm against --seed 1.
    if (shown(*this) != shown(other)) {
      return format("%s has %s but %s has %s", here.c_str(), shown(*this).c_str(), there.c_str(),
                    shown(other).c_str());
    }
  }
  return "";
}
