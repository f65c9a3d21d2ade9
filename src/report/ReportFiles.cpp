/*
 * Builds the three report files from the task set, its analysis and the schedule record. Each save
 * passes a writer to OutputFile::replace; the writer returns false when any write failed, and the
 * save returns replace's result. reportMisses prints the miss lines as warnings.
 */
#include "report/ReportFiles.h"

#include <cstdio>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/OutputFile.h"
#include "report/HtmlChart.h"
#include "report/JsonReport.h"
#include "report/JsonStream.h"
#include "report/MissReport.h"

namespace {

bool writeText(std::FILE* file, const std::string& text) {
  // A short count means the write failed, as on a full disk.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

std::string responseTimeReport(const TaskSet& set, const Analysis& analysis, const Schedule& record) {
  std::string text;
  for (std::size_t i = 0; i < set.tasks.size(); ++i) {
    const TaskDefinition& task = set.tasks[i];
    text += format("%s%d (%d, %.1f)\n", task.prefix(), static_cast<int>(i) + 1, task.period, task.computation);
    for (std::size_t r = 0; r < task.requests.size(); ++r) {
      // A task or request missing from the record is reported with a response time of 0.0.
      Time responseTime = i < record.tasks.size() && r < record.tasks[i].requests.size()
                              ? record.tasks[i].requests[r].responseTime()
                              : 0.0;
      text += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(task.requests[r].arrival),
                     Clock::toUnits(task.requests[r].execution), Clock::toUnits(responseTime));
    }
  }
  // The working of both tests follows all the per-task lines.
  return text + analysis.working;
}

bool saveResponseTimes(const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                       const Schedule& record) {
  return OutputFile::replace(outputBase + ".out", [&](std::FILE* file) {
    return writeText(file, responseTimeReport(set, analysis, record));
  });
}

bool saveScheduleJson(const std::string& outputBase, const TaskSet& set, const Analysis& analysis,
                      const Schedule& record) {
  return OutputFile::replace(outputBase + ".json", [&](std::FILE* file) {
    JsonStream out(file);
    writeScheduleJson(out, outputBase, set, analysis, record);
    // Both the closing newline and every earlier write must have succeeded. good() reads the
    // stream's error flag, which stays set after any failed write.
    return std::fputc('\n', file) != EOF && out.good();
  });
}

bool saveHtml(const std::string& outputBase, const TaskSet& set, const Analysis& analysis, const Schedule& record) {
  return OutputFile::replace(outputBase + ".html", [&](std::FILE* file) {
    // writeHtmlChart gets the page's content as a callback that writes into the JsonStream it is
    // given.
    return writeHtmlChart(file, [&](JsonStream& out) { writeSchedulePage(out, outputBase, set, analysis, record); });
  });
}

void reportMisses(const TaskSet& set, const Schedule& record) {
  // Each line becomes its own warning, in task order.
  for (const std::string& line : missReport(set, record)) warn(namingSet(line));
}
