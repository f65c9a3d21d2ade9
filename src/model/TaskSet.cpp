#include "model/TaskSet.h"

#include "base/Format.h"
#include "model/TaskKind.h"

const char* TaskSpec::prefix() const { return TaskKind::prefix(kind); }

std::string TaskSpec::title() const { return format("%s(%d, %.1f)", prefix(), period, computation); }

const TaskSpec* TaskSet::serverOf(int budget) const {
  for (const TaskSpec& task : tasks) {
    if (task.budget == budget) return &task;
  }
  return nullptr;
}
