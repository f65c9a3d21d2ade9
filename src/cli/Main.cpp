// plenvar [OPTION]... TASKSET...: simulates each task set, shows its chart
// and writes NAME.bmp and NAME.out (plenvar --help).
#include <cstdio>
#include <new>

#include "cli/Cli.h"
#include "base/Diagnostics.h"
#include "cli/Run.h"

int main(int argc, char* argv[]) {
  int status = 1;
  // Each task set and each output file handles its own lack of memory; this
  // catches what comes from anywhere else.
  try {
    Cli cli;
    status = cli.parse(argc, argv);
    if (status == Cli::kRun) status = runAll(cli.settings);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "plenvar: out of memory\n");
    status = 1;
  }
  return worstStatus(status, finishStandardOutput());
}
