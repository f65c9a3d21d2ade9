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
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

std::string responseTimeReport(const TimeLine& timeLine) {
  std::string text;
  for (const auto& task : timeLine.tasks) {
    text += format("%s%d (%d, %.1f)\n", task->name.c_str(), task->priority, task->period, task->computation);
    for (const auto& request : task->aperiodics) {
      text += format("\t(A: r=%.1f, e=%.1f) - RT:%.1f\n", Clock::toUnits(request->arrival),
                     Clock::toUnits(request->execution), Clock::toUnits(request->getResponseTime()));
    }
  }
  return text + timeLine.report;
}

bool saveResponseTimes(const TimeLine& timeLine) {
  return OutputFile::replace(timeLine.outputBase + ".out",
                             [&](std::FILE* file) { return writeText(file, responseTimeReport(timeLine)); });
}

bool saveScheduleJson(const TimeLine& timeLine) {
  return OutputFile::replace(timeLine.outputBase + ".json", [&](std::FILE* file) {
    JsonStream out(file);
    writeScheduleJson(out, timeLine);
    return std::fputc('\n', file) != EOF && out.good();
  });
}

bool saveHtml(const TimeLine& timeLine) {
  return OutputFile::replace(timeLine.outputBase + ".html", [&](std::FILE* file) {
    return writeHtmlChart(file, [&](JsonStream& out) { writeScheduleJson(out, timeLine); });
  });
}

void reportMisses(const TimeLine& timeLine) {
  for (const std::string& line : missReport(timeLine)) warn(namingSet(line));
}
