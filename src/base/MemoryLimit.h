// The most memory that the chart's images may take, so that a chart too
// large for it is refused before the simulation instead of failing at the
// end: the lowest of half of the machine's physical memory, the address space
// left under the process's own limit (ulimit -v, RLIMIT_AS) and the memory
// limit of its control group (cgroup v2 memory.max or v1
// memory.limit_in_bytes), together with which of them it is.
#pragma once

#include <climits>
#include <string>

class MemoryLimit {
 public:
  // No limit at all: what lowest starts from.
  static constexpr long long kNone = LLONG_MAX;

  // The limit of this process, read from the system now.
  static MemoryLimit ofThisProcess();

  // The lowest of the limits given: physical memory in bytes (halved, so that
  // the rest of the machine keeps room), the address-space limit in bytes
  // (kNone for unlimited) less the bytes already mapped, and the text of the
  // control group's limit files ("" for a file that is missing, "max" for no
  // limit, otherwise a number of bytes).
  static MemoryLimit lowest(long long physicalBytes, long long addressSpaceLimit, long long addressSpaceUsed,
                            const std::string& cgroupV2, const std::string& cgroupV1);

  long long bytes = kNone;  // the limit, bytes; kNone when there is none
  std::string what;         // which limit it is, as the messages name it; "" for none

 private:
  void lowerTo(long long candidate, const char* name);
};
