// Times the tick loop of the program as it was at the baseline commit, so
// that the benchmark can set today's tick loop against it in the same run.
// scripts/bench builds it against that commit's sources in build-baseline/.
//
// Usage: tickloop-baseline BASE REPEATS
// Reads BASE.in, then simulates it REPEATS times, each time with a fresh
// time line, and prints the least thread CPU time one simulation took, in
// seconds. Standard output of the simulation itself goes to /dev/null.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "TimeLine.h"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASE REPEATS\n", argv[0]);
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 2;
  set_color_depth(16);
  int result = dup(STDOUT_FILENO);
  if (result < 0 || !std::freopen("/dev/null", "w", stdout)) return 2;
  double best = 1e300;
  for (int i = 0; i < std::atoi(argv[2]); ++i) {
    TimeLine timeLine(argv[1]);
    double start = threadSeconds();
    timeLine.executeTasks();
    double seconds = threadSeconds() - start;
    if (seconds < best) best = seconds;
  }
  dprintf(result, "%.9f\n", best);
  return 0;
}
