// The resources of a task set with critical sections, as the tick loop uses
// them: which job holds each resource, how far each job has come through its
// sections, and the choice, each tick, of the periodic job that runs under
// the run's ResourceProtocol. Jobs are tried from the highest priority
// (inherited priorities included) down: a job that may not start or may not
// lock the section it has reached waits for this tick, and its blocker
// inherits its priority when the protocol says so. A cycle of waits is a
// deadlock: told on standard error and recorded, its jobs wait until their
// tasks' next releases drop them. The Simulator makes one only for a set
// with sections, so a set without keeps its tick loop as it was.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "model/TaskSet.h"
#include "sim/ResourceProtocol.h"
#include "sim/Schedule.h"

class Task;

class ResourceArbiter {
 public:
  // The periodic job chosen for a tick, if any.
  struct Choice {
    int task = -1;           // task index; -1 for none
    int priority = INT_MAX;  // the position it runs at, 0 the highest
  };

  explicit ResourceArbiter(const TaskSet& set);

  // A task's new job: the old one's locks are dropped (a job still running
  // at its task's next release is given up) and the sections start over.
  void releaseJob(int task);
  // The job that runs in this tick, its locks taken; tasks by task index.
  // Records this tick's waits and any deadlock found.
  Choice choose(const std::vector<Task*>& tasks, long long tick, Schedule& record);
  // After the chosen job executed a tick: the sections it has finished are
  // unlocked (all of them when its job is done), and the tick is recorded
  // as run at the choice's priority.
  void ran(const Choice& choice, bool jobDone, long long tick, Schedule& record);
  // Adds the tick to the blocking of every job with work that a job of
  // lower priority (a later position) overtook in it.
  void countBlocking(const std::vector<Task*>& tasks, int ranPosition, Schedule& record) const;

 private:
  // One job's way through its task's sections.
  struct Progress {
    int ticksDone = 0;        // execution ticks of the current job
    std::size_t next = 0;     // the first of the task's sections not yet locked
    std::vector<int> held;    // the sections held, outermost first
    bool deadlocked = false;  // in a cycle of waits until the next release
    Block deadlockedOn;       // what it waits for in that cycle
  };

  // The effective priority of every task this tick: its position, raised
  // by inheritance from the jobs that wait for it.
  void inheritPriorities(const std::vector<Task*>& tasks);
  // The highest job with work that neither waits nor is deadlocked; -1 for none.
  int highestReady(const std::vector<Task*>& tasks) const;
  // Tries to start job and lock the sections it has reached; a refusal
  // is kept in blocked.
  bool tryToGoOn(int job);
  // Follows the waits from job; a cycle back to it is a deadlock, told and recorded.
  void findDeadlock(int job, const std::vector<Task*>& tasks, long long tick, Schedule& record);
  // Extends each waiting job's last wait by this tick, or starts a new one.
  void recordWaits(long long tick, Schedule& record);
  void unlockFinished(Progress& done, int task, bool jobDone);
  std::vector<int> resourcesHeld(int task) const;

  static constexpr std::size_t kNoWait = static_cast<std::size_t>(-1);

  std::unique_ptr<ResourceProtocol> protocol;  // the run's rule
  std::vector<std::vector<Section>> sections;  // per task index, as the set gives them
  LockTable table;                             // holders, ceilings, levels
  std::vector<Progress> progress;              // per task index
  std::vector<Block> blocked;                  // per task index: what keeps it waiting in this tick
  std::vector<int> priority;                   // per task index: this tick's effective position
  std::vector<std::size_t> lastWait;           // per task index: its last wait in the record, or kNoWait
  std::vector<std::string> resourceNames;      // as the set names them, for the deadlock message
};
