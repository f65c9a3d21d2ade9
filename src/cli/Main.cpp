// plenvar [OPTION]... TASKSET...: simulates each task set, shows its chart
// and writes NAME.bmp and NAME.out (plenvar --help).
#include "cli/Cli.h"
#include "cli/Run.h"

int main(int argc, char* argv[]) {
  Cli cli;
  int status = cli.parse(argc, argv);
  if (status == Cli::kRun) status = runAll(cli.settings);
  return worstStatus(status, finishStandardOutput());
}
