#include "report/MissReport.h"

#include "base/Format.h"
#include "sim/TimeLine.h"

namespace {

// The line for one task, or an empty text when it missed nothing.
std::string missLine(const Task& task, const Schedule::Jobs& jobs) {
  std::size_t missed = 0;
  Time firstRelease = 0.0;
  for (const Schedule::Job& job : jobs) {
    if (job.outcome != Schedule::Outcome::kMissed) continue;
    if (missed++ == 0) firstRelease = job.release;
  }
  if (missed == 0) return "";
  return format("plenvar: %s%d (%d, %.1f) missed the deadline of %zu of its %zu jobs; the first missed job was "
                "released at %.1f",
                task.name.c_str(), task.priority, task.period, task.computation, missed, jobs.size(),
                Clock::toUnits(firstRelease));
}

}  // namespace

std::vector<std::string> missReport(const TimeLine& timeLine) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < timeLine.tasks.size() && i < timeLine.schedule.tasks.size(); ++i) {
    std::string line = missLine(*timeLine.tasks[i], timeLine.schedule.tasks[i].jobs);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool missedAnyDeadline(const TimeLine& timeLine) {
  for (const auto& task : timeLine.schedule.tasks) {
    for (const Schedule::Job& job : task.jobs) {
      if (job.outcome == Schedule::Outcome::kMissed) return true;
    }
  }
  return false;
}
