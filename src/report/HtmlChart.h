// The interactive chart of a schedule as one self-contained HTML page: the
// page (src/report/html/chart.html, built into the program) with the schedule's JSON
// document inside it, so that a browser shows the whole schedule with zoom,
// pan and tooltips, offline and without any other file.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

// The schedule document as text that is safe inside a <script> element: no
// '<' (so no "</script>" or "<!--" can end or bend the element) and no U+2028
// or U+2029, each written as its \u escape instead.
std::string scriptSafeJson(const nlohmann::json& schedule);

// Writes the page with the schedule embedded to file, which stays open.
// Returns false when any byte could not be written.
bool writeHtmlChart(std::FILE* file, const nlohmann::json& schedule);
