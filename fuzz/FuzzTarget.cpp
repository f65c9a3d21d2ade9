// libFuzzer entry: every input is a task-set file. Built by scripts/fuzz.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzHarness.h"

namespace {
std::string directory;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) std::abort();
  set_color_depth(16);
  // A loaded set prints a lot on standard output; libFuzzer reports on standard error.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  char pattern[] = "/tmp/plenvar-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  directory = pattern;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runTaskSetBytes(data, size, directory);
  return 0;
}
