// The HTML chart writer: the schedule goes into the page whole and cannot
// break out of its script element, the page needs nothing from elsewhere, and
// a failed write is reported. What the page shows is checked in a real
// browser by tests/browser_test.sh.
#include "report/HtmlChart.h"

#include <regex>

#include "testing/TestSupport.h"

namespace {

// A small schedule whose names hold what could end or bend a script element.
nlohmann::json hostileSchedule() {
  return nlohmann::json::parse(R"({"format": "plenvar-schedule", "version": 1,
    "taskSet": "a</script><script>alert(1)</script><!--<script>\u2028\u2029", "horizon": 100, "ticks": 1001,
    "tasks": [{"name": "T1</SCRIPT>", "kind": "periodic", "period": 5, "computation": 1.0, "color": "#ff0000",
               "jobs": [], "runs": [{"startTick": 0, "endTick": 10, "start": 0.0, "end": 1.0000001, "request": null}],
               "requests": []}]})");
}

// Writes the whole schedule into the page.
DocumentWriter writing(const nlohmann::json& schedule) {
  return [schedule](JsonStream& out) { out.value(schedule); };
}

std::string pageOf(const nlohmann::json& schedule) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(writeHtmlChart(file, writing(schedule)));
  return readAndCloseTemporary(file);
}

// The text of the one <script type="application/json"> element, as the
// browser's parser would cut it out: up to the first "</script".
std::string embeddedDocument(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"schedule\">";
  std::size_t start = page.find(open);
  EXPECT_NE(start, std::string::npos) << "no schedule element";
  start += open.size();
  std::string rest = page.substr(start);
  std::string lower = rest;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest.substr(0, lower.find("</script"));
}

TEST(HtmlChart, EmbedsTheWholeScheduleUnchanged) {
  nlohmann::json schedule = hostileSchedule();
  std::string page = pageOf(schedule);
  EXPECT_EQ(nlohmann::json::parse(embeddedDocument(page)), schedule);
  EXPECT_EQ(page.find("@PLENVAR_SCHEDULE@"), std::string::npos);
}

TEST(HtmlChart, NothingInTheDocumentCanEndOrBendItsScriptElement) {
  std::string document = embeddedDocument(pageOf(hostileSchedule()));
  EXPECT_EQ(document.find('<'), std::string::npos) << document;
  EXPECT_EQ(document.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(document.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_NE(document.find("\\u003c/script>"), std::string::npos) << document;
  EXPECT_NE(document.find("\\u2028\\u2029"), std::string::npos) << document;
}

TEST(HtmlChart, InvalidUtf8InANameDoesNotStopThePage) {
  nlohmann::json schedule = hostileSchedule();
  schedule["taskSet"] = "bad\xFF";
  EXPECT_EQ(nlohmann::json::parse(embeddedDocument(pageOf(schedule)))["taskSet"], "bad\xEF\xBF\xBD");
}

TEST(HtmlChart, PageLoadsNothingFromElsewhere) {
  std::string page = pageOf(hostileSchedule());
  for (const char* pattern : {R"(\bsrc\s*=)", R"(\bhref\s*=)", R"(@import)", R"(url\s*\()", R"(https?:)",
                              R"(\bfetch\s*\()", R"(XMLHttpRequest)"})
    EXPECT_FALSE(std::regex_search(page, std::regex(pattern, std::regex::icase))) << pattern;
}

// The page is built in as pieces cut at byte counts, which could split a
// multibyte character; so it stays ASCII, and so does an ASCII schedule in it.
TEST(HtmlChart, PageIsAscii) {
  std::string page = pageOf(hostileSchedule());
  std::size_t other = 0;
  while (other < page.size() && static_cast<unsigned char>(page[other]) < 0x80) ++other;
  EXPECT_EQ(other, page.size()) << "byte " << other << " near: " << page.substr(other > 40 ? other - 40 : 0, 80);
}

TEST(HtmlChart, ReportsAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(writeHtmlChart(full, writing(hostileSchedule())));
  std::fclose(full);
}

}  // namespace
