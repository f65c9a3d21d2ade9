// plenvar_schedule_json NAME: simulates NAME.in as plenvar does, without a
// window or a chart, and writes NAME.json. The tests use it to check the JSON
// report of every example against its schema until the program itself has an
// option for it. It links the report layer and what lies below it, without
// Allegro.
#include <cstdio>
#include <exception>

#include "report/ReportFiles.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: plenvar_schedule_json NAME (the task set NAME.in)\n");
    return 1;
  }
  try {
    TimeLine timeLine(argv[1]);
    timeLine.run();
    return saveScheduleJson(timeLine) ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
