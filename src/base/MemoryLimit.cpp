#include "base/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The whole text of a file, or "" when it cannot be read.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes a space, tab, newline or backslash in a path as \ooo (octal).
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// A mounted memory hierarchy: cgroup v2, or a v1 hierarchy with the memory
// controller.
struct Hierarchy {
  bool v2;
  std::string top;    // the group mounted, as /proc/self/cgroup names groups
  std::string point;  // where it is mounted
};

// The memory hierarchies of proc/self/mountinfo's lines: "ID PARENT
// MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS".
std::vector<Hierarchy> memoryHierarchies(const std::string& mountinfo) {
  std::vector<Hierarchy> hierarchies;
  for (const std::string& line : split(mountinfo, '\n')) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    std::vector<std::string> options = split(dash[3], ',');
    bool memory = std::find(options.begin(), options.end(), "memory") != options.end();
    if (type == "cgroup2" || (type == "cgroup" && memory)) {
      hierarchies.push_back({type == "cgroup2", unescaped(fields[3]), unescaped(fields[4])});
    }
  }
  return hierarchies;
}

// The process's group in the v2 hierarchy ("0::PATH") or in the v1 one
// with the memory controller ("ID:...,memory,...:PATH"); "" when it has none.
std::string groupOf(const std::string& cgroups, bool v2) {
  for (const std::string& line : split(cgroups, '\n')) {
    std::size_t first = line.find(':');
    std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::vector<std::string> controllers = split(line.substr(first + 1, second - first - 1), ',');
    bool memory = std::find(controllers.begin(), controllers.end(), "memory") != controllers.end();
    if (v2 ? line.compare(0, second + 1, "0::") == 0 : memory) return line.substr(second + 1);
  }
  return "";
}

// The directories from the group's, below the mount point, up to the mount
// point itself; the mount point alone for a group outside the mounted top
// (in another cgroup namespace, the group is named with "..").
std::vector<std::string> groupPath(const std::string& root, const Hierarchy& hierarchy, const std::string& group) {
  std::string top = hierarchy.top == "/" ? "" : hierarchy.top;
  bool inside = group.compare(0, top.size(), top) == 0 &&
                (group.size() == top.size() || group[top.size()] == '/') &&
                ("/" + group + "/").find("/../") == std::string::npos;
  std::string below = inside ? group.substr(top.size()) : "";
  if (below == "/") below.clear();
  std::vector<std::string> directories;
  for (std::string path = below;; path.erase(path.find_last_of('/'))) {
    directories.push_back(root + hierarchy.point + path);
    if (path.empty()) break;
  }
  return directories;
}

// The number of bytes a control group file holds, or kNone for "max", a
// missing file or anything but a whole number.
long long cgroupBytes(const std::string& text) {
  std::size_t end = text.find_last_not_of(" \t\n");
  if (end == std::string::npos) return MemoryLimit::kNone;
  std::string number = text.substr(0, end + 1);
  char* rest = nullptr;
  errno = 0;
  long long bytes = std::strtoll(number.c_str(), &rest, 10);
  if (rest == number.c_str() || *rest != '\0' || errno == ERANGE || bytes < 0) return MemoryLimit::kNone;
  return bytes;
}

long long addressSpaceLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return MemoryLimit::kNone;
  return static_cast<long long>(limit.rlim_cur);
}

// The bytes of address space mapped now: the first field of /proc/self/statm
// counts pages.
long long addressSpaceUsed() {
  long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

}  // namespace

MemoryLimit MemoryLimit::ofThisProcess() {
  long long physical = static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  return lowest(physical, addressSpaceLimit(), addressSpaceUsed(), cgroupLimit(""));
}

MemoryLimit MemoryLimit::lowest(long long physicalBytes, long long addressSpaceLimit, long long addressSpaceUsed,
                                long long cgroupBytes) {
  MemoryLimit limit;
  limit.lowerTo(physicalBytes / 2, "half of this machine's memory");
  if (addressSpaceLimit != kNone) {
    limit.lowerTo(std::max(addressSpaceLimit - addressSpaceUsed, 0LL), "the address space left under ulimit -v");
  }
  limit.lowerTo(cgroupBytes, "the memory limit of this control group");
  return limit;
}

long long MemoryLimit::cgroupLimit(const std::string& root) {
  std::string cgroups = fileText(root + "/proc/self/cgroup");
  long long tightest = kNone;
  for (const Hierarchy& hierarchy : memoryHierarchies(fileText(root + "/proc/self/mountinfo"))) {
    const char* limitFile = hierarchy.v2 ? "/memory.max" : "/memory.limit_in_bytes";
    for (const std::string& directory : groupPath(root, hierarchy, groupOf(cgroups, hierarchy.v2))) {
      tightest = std::min(tightest, cgroupBytes(fileText(directory + limitFile)));
    }
  }
  return tightest;
}

void MemoryLimit::lowerTo(long long candidate, const char* name) {
  if (candidate >= bytes) return;
  bytes = candidate;
  what = name;
}
