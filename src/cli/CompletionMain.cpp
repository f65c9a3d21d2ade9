// plenvar_completion FILE: writes plenvar's bash completion into FILE, made
// from the same definitions as plenvar --help (Cli::makeApp). The build runs
// it to make the plenvar.bash-completion that is installed.
#include <cstdio>
#include <fstream>

#include <CLI/CLI.hpp>

#include "cli/BashCompletion.h"
#include "cli/Cli.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: plenvar_completion FILE\n");
    return 2;
  }
  Settings settings;
  std::ofstream out(argv[1]);
  out << bashCompletion(*Cli::makeApp(settings), {{"TASKSET", "*.in"}});
  out.close();
  if (out) return 0;
  std::fprintf(stderr, "plenvar_completion: cannot write %s\n", argv[1]);
  return 1;
}
