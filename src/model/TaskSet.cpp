#include "model/TaskSet.h"

#include "base/Format.h"
#include "model/TaskKind.h"

const char* TaskDefinition::prefix() const { return TaskKind::prefix(kind); }

std::string TaskDefinition::title() const { return format("%s(%d, %.1f)", prefix(), period, computation); }

const TaskDefinition* TaskSet::serverOf(int budget) const {
  for (const TaskDefinition& task : tasks) {
    if (task.budget == budget) return &task;
  }
  return nullptr;
}
