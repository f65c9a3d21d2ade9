// Which files the viewer writes for a task set when it closes, besides
// NAME.out: the command line fills it (Settings), the viewer reads it.
#pragma once

struct Outputs {
  bool bmp = true;    // NAME.bmp, the chart (--no-bmp: not written)
  bool json = false;  // --json: NAME.json, the schedule as data
  bool png = false;   // --png: NAME.png, the chart's pixels compressed
  bool html = false;  // --html: NAME.html, an interactive chart
};
