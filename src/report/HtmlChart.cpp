/*
 * Splits the built-in page at its marker, writes the part before it, streams the document in
 * script-safe form, then writes the rest. Success is judged at the end by the flush and the
 * stream's error flag.
 */
#include "report/HtmlChart.h"

#include <cstring>

// The page, generated from src/report/html/chart.html by cmake/EmbedText.cmake.
extern const char kHtmlChartPage[];

namespace {

// Where the schedule document goes in the page.
constexpr const char* kScheduleMarker = "@PLENVAR_SCHEDULE@";

void writeAll(std::FILE* file, const char* bytes, std::size_t size) { std::fwrite(bytes, 1, size, file); }

}  // namespace

bool writeHtmlChart(std::FILE* file, const DocumentWriter& writeDocument) {
  const char* marker = std::strstr(kHtmlChartPage, kScheduleMarker);
  // A page without the marker writes nothing and fails.
  if (marker == nullptr) return false;
  const char* after = marker + std::strlen(kScheduleMarker);
  writeAll(file, kHtmlChartPage, static_cast<std::size_t>(marker - kHtmlChartPage));
  JsonStream document(file, JsonStream::Target::kScript);
  writeDocument(document);
  writeAll(file, after, std::strlen(after));
  return std::fflush(file) == 0 && !std::ferror(file);
}
