// The rule of one resource access protocol, asked by the ResourceArbiter at
// the two moments a protocol decides: when a job that has not started would
// start, and when a job reaches a section and would lock its resource. Each
// protocol is a small class, chosen once per run from the task set's
// Protocol, so that the tick loop holds no test of which protocol runs.
//
// Priorities here are positions, 0 the highest: a job's position in this
// tick's priority order, and a resource's ceiling, the highest preemption
// level (the lowest position) of a task whose sections lock it.
#pragma once

#include <memory>
#include <vector>

#include "model/Protocol.h"

// What the rules read of the arbiter's state: who holds each resource and
// the ceilings and levels fixed for the run.
struct LockTable {
  std::vector<int> holder;   // per resource: the task index that holds it, -1 while free
  std::vector<int> ceiling;  // per resource: the lowest level of a task that locks it
  std::vector<int> level;    // per task index: its preemption level, 0 the highest; its position under fixed priorities

  // The lowest ceiling of a resource held by a task other than job, and
  // that resource (-1 when none is held by another).
  int systemCeiling(int job, int& resource) const;
};

// Who keeps a job from going on, and through which resource; task -1 when
// nobody does.
struct Block {
  int task = -1;      // the task index of the job that holds the resource
  int resource = -1;  // the resource it holds: the one wanted, or the one whose ceiling stops the job
};

class ResourceProtocol {
 public:
  static std::unique_ptr<ResourceProtocol> make(Protocol protocol, Policy policy);
  virtual ~ResourceProtocol() = default;

  // What keeps job, at this priority, from locking resource now.
  virtual Block lockBlocker(const LockTable& table, int job, int priority, int resource) const;
  // What keeps job, which has not started, from starting now.
  virtual Block startBlocker(const LockTable& table, int job) const;
  // Whether a job that blocks another runs at the priority of the one it blocks.
  virtual bool inherits() const { return false; }
  // The priority a job runs at while it holds resources: its own, or
  // under a ceiling protocol the ceiling of what it holds.
  virtual int runningPriority(const LockTable& table, const std::vector<int>& held, int priority) const;
};
