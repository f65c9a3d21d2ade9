#include "report/ReportFiles.h"

#include <cstdio>

#include "base/Diagnostics.h"
#include "base/Format.h"
#include "base/OutputFile.h"
#include "report/HtmlChart.h"
#include "report/JsonReport.h"
#include "report/MissReport.h"

namespace {

bool saveText(const std::string& path, const std::string& text) {
  return OutputFile::replace(path, [&](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

}  // namespace

bool saveResponseTimes(const TimeLine& timeLine) {
  std::string text;
  for (const auto& task : timeLine.tasks) {
    text += format("%s%d (%d, %.1f)\n", task->name.c_str(), task->priority, task->period, task->computation);
    for (const auto& request : task->aperiodics) {
      text += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(request->arrival),
                     Clock::toUnits(request->execution), Clock::toUnits(request->getResponseTime()));
    }
  }
  text += timeLine.report;
  return saveText(timeLine.outputBase + ".out", text);
}

bool saveScheduleJson(const TimeLine& timeLine) {
  return saveText(timeLine.outputBase + ".json", scheduleJson(timeLine).dump() + "\n");
}

bool saveHtml(const TimeLine& timeLine) {
  nlohmann::json document = scheduleJson(timeLine);
  return OutputFile::replace(timeLine.outputBase + ".html",
                             [&](std::FILE* file) { return writeHtmlChart(file, document); });
}

void reportMisses(const TimeLine& timeLine) {
  for (const std::string& line : missReport(timeLine)) warn(namingSet(line));
}
