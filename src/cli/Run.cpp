/*
 * Turns each task-set argument into an input path and an output stem, refuses the whole run when
 * an output would land on an input or on another set's output, then runs the sets one by one
 * through a Viewer. Clash checks compare real locations, so links, ".." and trailing slashes
 * cannot hide a collision. Each set's exit status is merged into one, and a stop signal ends the
 * loop after the set that was running.
 */
#include "cli/Run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>

#include "cli/Cli.h"
#include "model/Clock.h"
#include "base/Diagnostics.h"
#include "experiment/Experiment.h"
#include "base/Format.h"
#include "report/MissReport.h"
#include "view/Viewer.h"
#include "base/Signals.h"

namespace {

const std::string kExtension = ".in";

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A path without a slash gives npos, and npos + 1 wraps to 0, so the whole path is kept.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// "dir/" and "dir" name the same directory; "/" stays itself.
std::string withoutTrailingSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// A name that nothing has: a path through a missing directory, or through a
// file, has nothing at its end either.
bool isMissing(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The path without the last extension of its base name: "dir/easy.txt" is
// "dir/easy"; a base name whose only dot is its first character (".hidden")
// has no extension.
std::string withoutExtension(const std::string& path) {
  std::size_t base = path.find_last_of('/') + 1;
  std::size_t dot = path.rfind('.');
  // Because base is 0 when there is no slash, ".hidden" keeps its dot; a dot in a directory, as in
  // "a.b/c", is also at or before base and is left alone.
  return dot == std::string::npos || dot <= base ? path : path.substr(0, dot);
}

// The task set and the name of its outputs, before any output directory.
TaskSetPaths inputAndStem(const std::string& taskSet) {
  if (endsWith(taskSet, kExtension)) return {taskSet, taskSet.substr(0, taskSet.size() - kExtension.size())};
  std::string withIn = taskSet + kExtension;
  // "easy.txt" is read as given only when "easy.txt.in" does not exist and "easy.txt" is a regular
  // file; its outputs then use the stem "easy". In every other case ".in" is appended, even if
  // that file is missing.
  if (isMissing(withIn) && isRegularFile(taskSet)) return {taskSet, withoutExtension(taskSet)};
  return {withIn, taskSet};
}

// Where a file really is, links and ".." followed: its own real path when it
// exists, else its directory's real path and its name, else the path itself.
std::string realLocation(const std::string& file) {
  char resolved[PATH_MAX];
  if (realpath(file.c_str(), resolved)) return resolved;
  std::size_t slash = file.rfind('/');
  // "/y.out" has its slash at index 0, so its directory is "/" and not the empty string.
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  if (!realpath(directory.c_str(), resolved)) return file;
  std::string location = resolved;
  // Keeps the root from becoming "//y.out".
  if (location != "/") location += '/';
  return location + file.substr(slash + 1);
}

// The extensions of the files each task set writes, in the order it writes them.
std::vector<std::string> outputExtensions(const Outputs& outputs) {
  std::vector<std::string> extensions;
  if (outputs.bmp) extensions.push_back(".bmp");
  extensions.push_back(".out");
  if (outputs.json) extensions.push_back(".json");
  if (outputs.png) extensions.push_back(".png");
  if (outputs.html) extensions.push_back(".html");
  return extensions;
}

std::string quoted(const std::string& taskSet) { return "'" + printable(taskSet) + "'"; }

}  // namespace

TaskSetPaths taskSetPaths(const std::string& taskSet, const std::string& outputDir) {
  TaskSetPaths paths = inputAndStem(taskSet);
  if (!outputDir.empty()) {
    std::string directory = withoutTrailingSlashes(outputDir);
    // Output directory "out/" with task set "a/b.in" gives "out/b"; with "/" it gives "/b".
    paths.outputBase = (directory == "/" ? "" : directory) + "/" + baseName(paths.outputBase);
  }
  return paths;
}

int worstStatus(int one, int other) {
  // A missed deadline outranks success but yields to any other failure: (missed, 0) is missed,
  // (missed, 1) is 1, and two other statuses give the larger.
  if (one == kDeadlineMissedStatus) return other == 0 ? one : other;
  if (other == kDeadlineMissedStatus) return one == 0 ? other : one;
  return std::max(one, other);
}

int runTaskSet(const TaskSetPaths& paths, const Settings& settings) {
  try {
    Viewer viewer(paths.input, paths.outputBase, !settings.noWindow, settings.outputs, settings.policy,
                  settings.protocol);
    viewer.run();
    bool missed = settings.failOnMiss && missedAnyDeadline(viewer.record);
    // close() is always called after run(), and its status is merged with the deadline status so a
    // write failure is never masked by a missed deadline.
    return worstStatus(viewer.close(), missed ? kDeadlineMissedStatus : 0);
  } catch (const Stopped&) {
    // Follows the shell convention of 128 plus the signal number.
    return 128 + stopSignal();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n", namingSet("plenvar: out of memory").c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}

std::string outputClash(const std::vector<std::string>& taskSets, const std::vector<TaskSetPaths>& paths,
                        const Outputs& outputs) {
  std::map<std::string, std::size_t> inputs;
  // When two arguments resolve to one input, emplace keeps the first index.
  for (std::size_t i = 0; i < paths.size(); ++i) inputs.emplace(realLocation(paths[i].input), i);
  std::map<std::string, std::size_t> written;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (const std::string& extension : outputExtensions(outputs)) {
      std::string file = paths[i].outputBase + extension;
      std::string location = realLocation(file);
      auto input = inputs.find(location);
      if (input != inputs.end()) {
        // When the input is the set's own file, the message says "itself" instead of naming the
        // set twice.
        std::string over = input->second == i ? "itself" : "task set " + quoted(taskSets[input->second]);
        return format("task set %s would write %s over %s; expected outputs apart from every task-set file",
                      quoted(taskSets[i]).c_str(), printable(file).c_str(), over.c_str());
      }
      // emplace leaves the first writer in place, so the message names the earlier set first; a
      // set that lists one extension twice would also be caught here.
      auto [earlier, isNew] = written.emplace(location, i);
      if (!isNew) {
        return format("task sets %s and %s would both write %s; expected each task set to write files of its own",
                      quoted(taskSets[earlier->second]).c_str(), quoted(taskSets[i]).c_str(),
                      printable(file).c_str());
      }
    }
  }
  // An empty string means no clash.
  return "";
}

int runAll(const Settings& settings) {
  setQuiet(settings.quiet);
  // Experiments return before the clock mode or any task-set paths are set up.
  if (settings.experiment) return runExperiment(settings.experimentOptions, judgeTaskSet);
  Clock::useExact(settings.exactClock);
  std::vector<TaskSetPaths> paths;
  for (const auto& taskSet : settings.taskSets) paths.push_back(taskSetPaths(taskSet, settings.outputDir));
  std::string clash = outputClash(settings.taskSets, paths, settings.outputs);
  // Any clash stops the run before a single set is simulated, so no files are written.
  if (!clash.empty()) return Cli::usageError(clash);
  bool nameSets = settings.taskSets.size() > 1;
  int worst = 0;
  for (const auto& setPaths : paths) {
    // Messages name their set only when several are given.
    if (nameSets) setCurrentSet(setPaths.input);
    worst = worstStatus(worst, runTaskSet(setPaths, settings));
    // A stop signal ends the loop, and the sets after it are not run.
    if (stopSignal()) break;
  }
  // Clears the set name so later messages do not carry the last one.
  setCurrentSet("");
  return worst;
}
