// The interactive chart of a schedule as one self-contained HTML page: the
// page (src/report/html/chart.html, built into the program) with the schedule's
// document inside it (its compact form, writeSchedulePage), so that a
// browser shows the whole schedule with zoom, pan and tooltips, offline and
// without any other file.
#pragma once

#include <cstdio>
#include <functional>

#include "report/JsonStream.h"

// Writes the document into the stream it is given.
using DocumentWriter = std::function<void(JsonStream&)>;

// Writes the page to file, which stays open, with the document that
// writeDocument writes in its place: streamed, and safe inside the page's
// <script> element (see JsonStream). Returns false when any byte could not
// be written.
bool writeHtmlChart(std::FILE* file, const DocumentWriter& writeDocument);
