/*
 * Names a task and titles its chart row, finds a server by its budget, and sorts the tasks into
 * the policy's priority order.
 */
#include "model/TaskSet.h"

#include <utility>

#include "base/Format.h"
#include "base/SortByExchange.h"
#include "model/TaskKind.h"

const char* TaskDefinition::prefix() const { return TaskKind::prefix(kind); }

std::string TaskDefinition::title() const { return format("%s(%d, %.1f)", prefix(), period, computation); }

// The first task whose budget equals this one, or null when none does.
const TaskDefinition* TaskSet::serverOf(int budget) const {
  for (const TaskDefinition& task : tasks) {
    if (task.budget == budget) return &task;
  }
  return nullptr;
}

// Under dm the key is deadline, then period; rm and edf both sort by period alone.
void TaskSet::orderTasks() {
  if (policy == Policy::kDm) {
    sortByExchange(tasks, [](const TaskDefinition& task) { return std::make_pair(task.deadline, task.period); });
  } else {
    sortByExchange(tasks, [](const TaskDefinition& task) { return task.period; });
  }
}
