// plenvar_schedule_json NAME: simulates NAME.in as plenvar does, without a
// window or a chart, and writes NAME.json. The tests use it to check the JSON
// report of every example against its schema until the program itself has an
// option for it.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "sim/TimeLine.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: plenvar_schedule_json NAME (the task set NAME.in)\n");
    return 1;
  }
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 2;
  set_color_depth(16);
  try {
    TimeLine timeLine(argv[1]);
    timeLine.executeTasks();
    return timeLine.saveScheduleJson() ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
