// The benchmarks run without a display, on Allegro's memory bitmaps at 16-bit
// colour, as plenvar does when no window can be opened, and without the
// warnings (deadline misses of the generated sets) between the table's rows.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>

#include "base/Diagnostics.h"

int main(int argc, char** argv) {
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 2;
  set_color_depth(16);
  setQuiet(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
