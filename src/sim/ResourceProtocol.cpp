#include "sim/ResourceProtocol.h"

#include <algorithm>
#include <climits>

namespace {

// Priority inheritance: a job locks a free resource; its holder takes the
// priority of the jobs it blocks.
class InheritanceProtocol : public ResourceProtocol {
 public:
  bool inherits() const override { return true; }
};

// The original priority ceiling protocol: a job locks a resource only when
// its priority is above the ceiling of every resource that other jobs hold;
// the holder of that ceiling blocks it and inherits its priority.
class CeilingProtocol : public ResourceProtocol {
 public:
  Block lockBlocker(const LockTable& table, int job, int priority, int resource) const override {
    if (table.holder[resource] >= 0) return Block{table.holder[resource], resource};
    int ceilingResource = -1;
    int ceiling = table.systemCeiling(job, ceilingResource);
    return priority < ceiling ? Block{} : Block{table.holder[ceilingResource], ceilingResource};
  }
  bool inherits() const override { return true; }
};

// The stack resource policy: a job starts only when its preemption level is
// above the system ceiling; once started it never waits for a lock. Under
// fixed priorities it runs at the ceiling of what it holds, as the
// immediate ceiling protocol does.
class StackProtocol : public ResourceProtocol {
 public:
  // raises: fixed priorities, where the ceilings are positions; under edf
  // the levels rank relative deadlines and a job runs at its own place.
  explicit StackProtocol(bool raises) : raises(raises) {}
  Block startBlocker(const LockTable& table, int job) const override {
    int ceilingResource = -1;
    int ceiling = table.systemCeiling(job, ceilingResource);
    return table.level[job] < ceiling ? Block{} : Block{table.holder[ceilingResource], ceilingResource};
  }
  int runningPriority(const LockTable& table, const std::vector<int>& held, int priority) const override {
    if (!raises) return priority;
    for (int resource : held) priority = std::min(priority, table.ceiling[resource]);
    return priority;
  }

 private:
  bool raises;
};

}  // namespace

int LockTable::systemCeiling(int job, int& resource) const {
  int lowest = INT_MAX;
  resource = -1;
  for (std::size_t r = 0; r < holder.size(); ++r) {
    if (holder[r] < 0 || holder[r] == job || ceiling[r] >= lowest) continue;
    lowest = ceiling[r];
    resource = static_cast<int>(r);
  }
  return lowest;
}

std::unique_ptr<ResourceProtocol> ResourceProtocol::make(Protocol protocol, Policy policy) {
  switch (protocol) {
    case Protocol::kPip: return std::make_unique<InheritanceProtocol>();
    case Protocol::kPcp: return std::make_unique<CeilingProtocol>();
    case Protocol::kSrp: return std::make_unique<StackProtocol>(policy != Policy::kEdf);
    default: return std::make_unique<ResourceProtocol>();
  }
}

// Plain locking, the rule that none keeps: a held resource makes the job wait.
Block ResourceProtocol::lockBlocker(const LockTable& table, int, int, int resource) const {
  return table.holder[resource] < 0 ? Block{} : Block{table.holder[resource], resource};
}

Block ResourceProtocol::startBlocker(const LockTable&, int) const { return Block{}; }

int ResourceProtocol::runningPriority(const LockTable&, const std::vector<int>&, int priority) const {
  return priority;
}
