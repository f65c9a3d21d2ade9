#include "report/HtmlChart.h"

#include <cstring>

// The page, generated from src/report/html/chart.html by cmake/EmbedText.cmake.
extern const char kHtmlChartPage[];

namespace {

// Where the schedule document goes in the page.
constexpr const char* kScheduleMarker = "@PLENVAR_SCHEDULE@";

// Replaces every occurrence of from in text with to.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool writeAll(std::FILE* file, const char* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

std::string scriptSafeJson(const nlohmann::json& schedule) {
  // Invalid UTF-8 in a name becomes U+FFFD rather than an exception.
  std::string text = schedule.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  replaceAll(text, "<", "\\u003c");
  replaceAll(text, "\xE2\x80\xA8", "\\u2028");
  replaceAll(text, "\xE2\x80\xA9", "\\u2029");
  return text;
}

bool writeHtmlChart(std::FILE* file, const nlohmann::json& schedule) {
  const char* marker = std::strstr(kHtmlChartPage, kScheduleMarker);
  if (marker == nullptr) return false;
  std::size_t before = static_cast<std::size_t>(marker - kHtmlChartPage);
  const char* after = marker + std::strlen(kScheduleMarker);
  std::string json = scriptSafeJson(schedule);
  bool written = writeAll(file, kHtmlChartPage, before) && writeAll(file, json.data(), json.size()) &&
                 writeAll(file, after, std::strlen(after));
  return std::fflush(file) == 0 && written && !std::ferror(file);
}
