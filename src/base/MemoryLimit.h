// The most memory that the chart's images may take, so that a chart too
// large for it is refused before the simulation instead of failing at the
// end: the lowest of half of the machine's physical memory, the address space
// left under the process's own limit (ulimit -v, RLIMIT_AS) and the memory
// limits of its control groups, together with which of them it is. A group
// is limited by its own limit and by each of its ancestors' (cgroup v2
// memory.max, v1 memory.limit_in_bytes), so every directory from the
// process's group up to the top of each memory hierarchy counts: a systemd
// scope or a batch job's group sets its limit well below the top.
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
  // (kNone for unlimited) less the bytes already mapped, and the control
  // groups' tightest limit in bytes (kNone for none).
  static MemoryLimit lowest(long long physicalBytes, long long addressSpaceLimit, long long addressSpaceUsed,
                            long long cgroupBytes);

  // The tightest memory limit on the paths of this process's control groups,
  // kNone when there is none, read from the files under root ("" for the
  // system's own; a directory laid out like it in the tests):
  // proc/self/mountinfo says where each memory hierarchy (cgroup2, or cgroup
  // with the memory controller) is mounted and which of its groups is its
  // top, proc/self/cgroup which group of each hierarchy the process is in.
  // A group that lies outside what is mounted has only the top's limit read.
  static long long cgroupLimit(const std::string& root);

  long long bytes = kNone;  // the limit, bytes; kNone when there is none
  std::string what;         // which limit it is, as the messages name it; "" for none

 private:
  void lowerTo(long long candidate, const char* name);
};
