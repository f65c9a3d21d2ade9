/*
 * Chooses, tick by tick, which periodic job runs when tasks share resources through critical
 * sections, and records the waits, runs and deadlocks in the Schedule. The constructor fixes each
 * resource's ceiling and each task's level in the LockTable. After that, choose picks the job for
 * the tick, ran advances its sections, and releaseJob resets a task whenever it releases a new
 * job. The ResourceProtocol answers every start and lock question from the holders in that table.
 * All per-task vectors are indexed by task index, which is the priority position minus one.
 */
#include "sim/ResourceArbiter.h"

#include <algorithm>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "sim/Task.h"

namespace {

// A level for every task index, 0 the highest: the fixed priority's
// position, or under edf the rank of the relative deadline (equal
// deadlines, equal levels), as the stack resource policy defines it.
std::vector<int> preemptionLevels(const TaskSet& set) {
  std::vector<int> levels(set.tasks.size());
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    if (set.policy != Policy::kEdf) {
      levels[i] = static_cast<int>(i);
      continue;
    }
    // A level counts the tasks with a strictly shorter deadline: deadlines 5, 10, 10 give levels
    // 0, 1, 1.
    levels[i] = static_cast<int>(std::count_if(set.tasks.begin(), set.tasks.end(), [&](const TaskDefinition& other) {
      return other.deadline < set.tasks[i].deadline;
    }));
  }
  return levels;
}

// Only periodic tasks compete for resources here, and a task counts only while its job has work
// left.
bool hasWork(const Task& task) { return task.kind == Task::kPeriodic && task.work > task.executed; }

// As the miss lines and NAME.json name it: numbered from 1 in priority order.
std::string taskName(const std::vector<Task*>& tasks, int index) {
  return format("%s%d", tasks[index]->name.c_str(), index + 1);
}

}  // namespace

ResourceArbiter::ResourceArbiter(const TaskSet& set)
    : protocol(ResourceProtocol::make(set.protocol, set.policy)),
      progress(set.tasks.size()),
      blocked(set.tasks.size()),
      priority(set.tasks.size()),
      lastWait(set.tasks.size(), kNoWait),
      resourceNames(set.resources) {
  // Every resource starts free (-1) with ceiling INT_MAX. Each task whose sections lock it lowers
  // the ceiling to its own level: tasks at levels 0 and 2 locking one resource give it ceiling 0.
  table.holder.assign(set.resources.size(), -1);
  table.ceiling.assign(set.resources.size(), INT_MAX);
  table.level = preemptionLevels(set);
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    sections.push_back(set.tasks[i].sections);
    for (const Section& section : set.tasks[i].sections) {
      table.ceiling[section.resource] = std::min(table.ceiling[section.resource], table.level[i]);
    }
  }
}

void ResourceArbiter::releaseJob(int task) {
  // Frees every resource the task still holds. Resetting Progress also clears deadlocked, so the
  // new job is tried again from its first section.
  for (int& holder : table.holder) {
    if (holder == task) holder = -1;
  }
  progress[task] = Progress{};
  lastWait[task] = kNoWait;
}

ResourceArbiter::Choice ResourceArbiter::choose(const std::vector<Task*>& tasks, long long tick, Schedule& record) {
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // Blocks are rebuilt each tick, but deadlocked jobs keep the block of their cycle, so
    // inheritance still passes along it.
    blocked[i] = progress[i].deadlocked ? progress[i].deadlockedOn : Block{};
  }
  Choice choice;
  // Each refused pass stores a block for the job it tried, and highestReady then skips that job.
  // The next pass recomputes inherited priorities with the new block, so the loop ends after at
  // most one pass per task.
  for (;;) {
    inheritPriorities(tasks);
    int job = highestReady(tasks);
    if (job < 0) break;
    if (tryToGoOn(job)) {
      choice.task = job;
      choice.priority = protocol->runningPriority(table, resourcesHeld(job), priority[job]);
      break;
    }
    findDeadlock(job, tasks, tick, record);
  }
  recordWaits(tick, record);
  return choice;
}

// Inheritance is transitive: a job that waits for a job that itself waits
// lends its priority along the chain, so the chain is followed to its end.
void ResourceArbiter::inheritPriorities(const std::vector<Task*>& tasks) {
  // Task::priority counts from 1, and the effective priority counts from 0, lower meaning higher.
  for (std::size_t i = 0; i < tasks.size(); ++i) priority[i] = tasks[i]->priority - 1;
  if (!protocol->inherits()) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    int from = static_cast<int>(i);
    // The step bound stops the chain walk if the waits form a cycle.
    for (std::size_t steps = 0; steps < tasks.size() && blocked[from].task >= 0; ++steps) {
      int to = blocked[from].task;
      priority[to] = std::min(priority[to], priority[i]);
      from = to;
    }
  }
}

int ResourceArbiter::highestReady(const std::vector<Task*>& tasks) const {
  int best = -1;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (!hasWork(*tasks[i]) || blocked[i].task >= 0 || progress[i].deadlocked) continue;
    int position = tasks[i]->priority;
    // Equal effective priorities go to the earlier position.
    if (best < 0 || priority[i] < priority[best] ||
        (priority[i] == priority[best] && position < tasks[best]->priority)) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool ResourceArbiter::tryToGoOn(int job) {
  Progress& done = progress[job];
  // The start rule is asked only before the job has run a tick or taken a lock, so a job that has
  // started never waits to start again.
  if (done.ticksDone == 0 && done.held.empty()) {
    Block block = protocol->startBlocker(table, job);
    if (block.task >= 0) {
      blocked[job] = block;
      return false;
    }
  }
  const std::vector<Section>& ofJob = sections[job];
  // Locks every section whose start tick has been reached, so nested sections that begin together
  // are taken in one call. On a refusal, the locks already taken stay held.
  while (done.next < ofJob.size() && ofJob[done.next].startTicks <= done.ticksDone) {
    int resource = ofJob[done.next].resource;
    Block block = protocol->lockBlocker(table, job, priority[job], resource);
    if (block.task >= 0) {
      blocked[job] = block;
      return false;
    }
    table.holder[resource] = job;
    done.held.push_back(static_cast<int>(done.next));
    ++done.next;
  }
  return true;
}

void ResourceArbiter::findDeadlock(int job, const std::vector<Task*>& tasks, long long tick, Schedule& record) {
  std::vector<int> cycle{job};
  // The walk gives up with no deadlock when a chain ends (-1), meets a job already deadlocked, or
  // loops without coming back to job.
  for (int at = blocked[job].task; at != job; at = blocked[at].task) {
    if (at < 0 || progress[at].deadlocked || std::find(cycle.begin(), cycle.end(), at) != cycle.end()) return;
    cycle.push_back(at);
  }
  Schedule::Deadlock deadlock{tick, cycle, {}};
  std::string waits;
  for (int task : cycle) {
    progress[task].deadlocked = true;
    progress[task].deadlockedOn = blocked[task];
    deadlock.resources.push_back(blocked[task].resource);
    waits += format("%s%s waits for %s, held by %s", waits.empty() ? "" : "; ", taskName(tasks, task).c_str(),
                    resourceNames[blocked[task].resource].c_str(), taskName(tasks, blocked[task].task).c_str());
  }
  record.locking.deadlocks.push_back(deadlock);
  warn(namingSet(format("plenvar: deadlock at %.1f: %s; these jobs go no further and miss their deadlines",
                        Clock::toUnits(Clock::atTick(tick)), waits.c_str())));
}

void ResourceArbiter::recordWaits(long long tick, Schedule& record) {
  std::vector<Schedule::Wait>& waits = record.locking.waits;
  for (std::size_t i = 0; i < blocked.size(); ++i) {
    const Block& block = blocked[i];
    // A wait is attached to the task's latest recorded job, so a task with no job recorded is
    // skipped.
    if (block.task < 0 || record.tasks[i].jobs.empty()) continue;
    std::size_t job = record.tasks[i].jobs.size() - 1;
    if (lastWait[i] != kNoWait) {
      Schedule::Wait& last = waits[lastWait[i]];
      // A wait that ended exactly at this tick, for the same job, resource and blocker, is
      // lengthened instead of starting a new entry.
      if (last.job == job && last.endTick == tick && last.resource == block.resource && last.blocker == block.task) {
        last.endTick = tick + 1;
        continue;
      }
    }
    lastWait[i] = waits.size();
    waits.push_back(Schedule::Wait{static_cast<int>(i), job, tick, tick + 1, block.resource, block.task});
  }
}

void ResourceArbiter::ran(const Choice& choice, bool jobDone, long long tick, Schedule& record) {
  Progress& done = progress[choice.task];
  ++done.ticksDone;
  // The run is labelled with the innermost held section, or -1 when none is held.
  int section = done.held.empty() ? -1 : done.held.back();
  std::vector<Schedule::HeldRun>& runs = record.locking.runs[choice.task];
  if (!runs.empty() && runs.back().endTick == tick && runs.back().section == section &&
      runs.back().priority == choice.priority) {
    runs.back().endTick = tick + 1;
  } else {
    runs.push_back(Schedule::HeldRun{tick, tick + 1, section, choice.priority});
  }
  unlockFinished(done, choice.task, jobDone);
}

// Sections nest, so the innermost held ends first.
void ResourceArbiter::unlockFinished(Progress& done, int task, bool jobDone) {
  // held is a stack, so sections are popped from the innermost out while each one's end has been
  // reached; a finished job pops them all.
  while (!done.held.empty() && (jobDone || sections[task][done.held.back()].endTicks() <= done.ticksDone)) {
    table.holder[sections[task][done.held.back()].resource] = -1;
    done.held.pop_back();
  }
}

std::vector<int> ResourceArbiter::resourcesHeld(int task) const {
  std::vector<int> resources;
  for (int section : progress[task].held) resources.push_back(sections[task][section].resource);
  return resources;
}

void ResourceArbiter::countBlocking(const std::vector<Task*>& tasks, int ranPosition, Schedule& record) const {
  if (ranPosition < 0) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // Counts a tick for each task with work whose position is ahead of ranPosition.
    if (!hasWork(*tasks[i]) || tasks[i]->priority - 1 >= ranPosition || record.tasks[i].jobs.empty()) continue;
    std::vector<long long>& ofTask = record.locking.blockingTicks[i];
    // The per-job counts grow to the number of recorded jobs, and only the latest job's count is
    // raised.
    ofTask.resize(record.tasks[i].jobs.size(), 0);
    ++ofTask.back();
  }
}
