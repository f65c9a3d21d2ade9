// Writes the HTML chart of a schedule document, for the browser test until
// plenvar itself writes NAME.html: plenvar_html_page IN.json OUT.html
#include <cstdio>
#include <fstream>

#include "HtmlChart.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: plenvar_html_page SCHEDULE.json PAGE.html\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  nlohmann::json schedule = nlohmann::json::parse(in, nullptr, false);
  if (schedule.is_discarded()) {
    std::fprintf(stderr, "%s: not a JSON document\n", argv[1]);
    return 1;
  }
  std::FILE* page = std::fopen(argv[2], "wb");
  bool written = page != nullptr && writeHtmlChart(page, schedule);
  if (page != nullptr && std::fclose(page) != 0) written = false;
  if (!written) std::fprintf(stderr, "Cannot write %s\n", argv[2]);
  return written ? 0 : 1;
}
