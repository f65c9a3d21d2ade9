/*
 * Turns the record's job outcomes into one warning line for each periodic task that missed. Tasks
 * and records are paired by index and numbered from 1 as priorities; missedAnyDeadline only
 * answers whether any miss happened.
 */
#include "report/MissReport.h"

#include "base/Format.h"
#include "model/TaskSet.h"

namespace {

// The line for one task, or an empty text when it missed nothing.
std::string missLine(const TaskDefinition& task, int priority, const Schedule::Jobs& jobs, Policy policy) {
  std::size_t missed = 0;
  Time firstRelease = 0.0;
  for (const Schedule::Job& job : jobs) {
    if (job.outcome != Schedule::Outcome::kMissed) continue;
    // The post-increment tests the count before this job, so only the first missed job sets
    // firstRelease.
    if (missed++ == 0) firstRelease = job.release;
  }
  if (missed == 0) return "";
  // Under rm the policy is left out of the line.
  std::string under = policy == Policy::kRm ? "" : format(" under %s", policyName(policy));
  return format("plenvar: %s%d (%d, %.1f) missed the deadline of %zu of its %zu jobs%s; the first missed job was "
                "released at %.1f",
                task.prefix(), priority, task.period, task.computation, missed, jobs.size(), under.c_str(),
                Clock::toUnits(firstRelease));
}

}  // namespace

std::vector<std::string> missReport(const TaskSet& set, const Schedule& record) {
  std::vector<std::string> lines;
  // Only indices present in both the set and the record are reported.
  for (std::size_t i = 0; i < set.tasks.size() && i < record.tasks.size(); ++i) {
    std::string line = missLine(set.tasks[i], static_cast<int>(i) + 1, record.tasks[i].jobs, set.policy);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool missedAnyDeadline(const Schedule& record) {
  for (const auto& task : record.tasks) {
    for (const Schedule::Job& job : task.jobs) {
      if (job.outcome == Schedule::Outcome::kMissed) return true;
    }
  }
  return false;
}
