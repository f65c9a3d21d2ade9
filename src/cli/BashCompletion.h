// The bash completion of a CLI11 command line, made from the same definitions
// that print its --help, so that the two cannot drift. It offers the options
// of the program or of the subcommand being typed; after an option that takes
// a value, directories for a DIR, files for a FILE or TEXT and nothing for
// anything else (a number is typed); elsewhere the subcommands and, when the
// command takes positional arguments, the files that match its pattern and
// directories to look in.
#pragma once

#include <map>
#include <string>

namespace CLI {
class App;
}

// The whole script: a function _NAME per app and `complete` for it. patterns
// gives the file pattern of a positional argument by its name (TASKSET:
// "*.in"); any other positional argument completes any file.
std::string bashCompletion(const CLI::App& app, const std::map<std::string, std::string>& patterns);
