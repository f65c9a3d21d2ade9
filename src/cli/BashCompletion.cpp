#include "cli/BashCompletion.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace {

// The words of one command (the program or a subcommand) that the script
// tells apart, each a space-separated list.
struct CommandWords {
  std::string flags;        // options without a value
  std::string directories;  // options whose value is a directory
  std::string files;        // options whose value is a file
  std::string values;       // options whose value is typed
  std::string lists;        // options among these that take several values
  std::string subcommands;
  std::string positional;   // the file pattern of a positional argument; empty: the command takes none
};

void append(std::string& list, const std::string& word) { list += (list.empty() ? "" : " ") + word; }

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// Where an option's words go, by what its value is.
std::string& listFor(const CLI::Option& option, CommandWords& words) {
  if (option.get_items_expected_max() == 0) return words.flags;
  std::string type = option.get_type_name();
  if (startsWith(type, "DIR")) return words.directories;
  if (startsWith(type, "FILE") || startsWith(type, "TEXT")) return words.files;
  return words.values;
}

void addOption(const CLI::Option& option, CommandWords& words) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  for (const std::string& name : names) {
    append(listFor(option, words), name);
    if (option.get_expected_max() > 1) append(words.lists, name);
  }
}

CommandWords commandWords(const CLI::App& app, const std::map<std::string, std::string>& patterns) {
  CommandWords words;
  // Options in no group are hidden from --help, and so from completion.
  for (const CLI::Option* option : app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); })) {
    if (option->nonpositional()) {
      addOption(*option, words);
    } else {
      auto pattern = patterns.find(option->get_name());
      words.positional = pattern == patterns.end() ? "*" : pattern->second;
    }
  }
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
    append(words.subcommands, subcommand->get_name());
  }
  return words;
}

// One branch of the case that sets a command's words; the program's own is ''.
std::string commandCase(const std::string& name, const CommandWords& words) {
  return "    '" + name + "')\n" +
         "      flags='" + words.flags + "'\n" +
         "      directories='" + words.directories + "'\n" +
         "      files='" + words.files + "'\n" +
         "      values='" + words.values + "'\n" +
         "      lists='" + words.lists + "'\n" +
         "      subcommands='" + words.subcommands + "'\n" +
         "      positional='" + words.positional + "'\n" +
         "      ;;\n";
}

// The part of the script that is the same for every command line: it reads
// the words typed so far to learn which command is being typed and which
// option, if any, waits for its value, and completes the current word.
const char* const kCompleteFunction = R"(() {
  local current=${COMP_WORDS[COMP_CWORD]} expecting='' word
  local flags directories files values lists subcommands positional
  %WORDS% ''
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [[ $word == -* ]]; then
      expecting=''
      [[ " $directories $files $values " == *" $word "* ]] && expecting=$word
    elif [[ -n $expecting ]]; then
      [[ " $lists " == *" $expecting "* ]] || expecting=''
    elif [[ " $subcommands " == *" $word "* ]]; then
      %WORDS% "$word"
    fi
  done
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$flags $directories $files $values" -- "$current")
  elif [[ -z $expecting ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$current"
      if [[ -n $positional ]]; then compgen -f -X "!$positional" -- "$current"; compgen -d -- "$current"; fi)
  elif [[ " $directories " == *" $expecting "* ]]; then
    mapfile -t COMPREPLY < <(compgen -d -- "$current")
  elif [[ " $files " == *" $expecting "* ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
  else
    COMPREPLY=()
  fi
}
)";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string bashCompletion(const CLI::App& app, const std::map<std::string, std::string>& patterns) {
  const std::string function = "_" + app.get_name();
  const std::string wordsFunction = function + "_words";
  std::string script = "# Bash completion for " + app.get_name() +
                       ", generated from the definitions of its command line.\n"
                       "# " + wordsFunction + " COMMAND sets the words of the program ('') or of a subcommand.\n" +
                       wordsFunction + "() {\n  case $1 in\n" + commandCase("", commandWords(app, patterns));
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
    script += commandCase(subcommand->get_name(), commandWords(*subcommand, patterns));
  }
  script += "  esac\n}\n";
  script += function + replaceAll(kCompleteFunction, "%WORDS%", wordsFunction);
  script += "complete -o filenames -F " + function + " " + app.get_name() + "\n";
  return script;
}
