#include "base/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The whole text of a file, or "" when it cannot be read.
std::string fileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  return lowest(physical, addressSpaceLimit(), addressSpaceUsed(), fileText("/sys/fs/cgroup/memory.max"),
                fileText("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
}

MemoryLimit MemoryLimit::lowest(long long physicalBytes, long long addressSpaceLimit, long long addressSpaceUsed,
                                const std::string& cgroupV2, const std::string& cgroupV1) {
  MemoryLimit limit;
  limit.lowerTo(physicalBytes / 2, "half of this machine's memory");
  if (addressSpaceLimit != kNone) {
    limit.lowerTo(std::max(addressSpaceLimit - addressSpaceUsed, 0LL), "the address space left under ulimit -v");
  }
  limit.lowerTo(cgroupBytes(cgroupV2), "the memory limit of this control group");
  limit.lowerTo(cgroupBytes(cgroupV1), "the memory limit of this control group");
  return limit;
}

void MemoryLimit::lowerTo(long long candidate, const char* name) {
  if (candidate >= bytes) return;
  bytes = candidate;
  what = name;
}
