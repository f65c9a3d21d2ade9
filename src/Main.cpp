// plenvar NAME: simulates the task set NAME.in, shows its chart and writes
// NAME.bmp and NAME.out.
#include <cstdio>
#include <exception>
#include <new>

#include "Interface.h"
#include "Signals.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::printf("Usage: plenvar namefile (without .in, just name)\n\n");
    return 1;
  }
  try {
    Interface viewer(argv[1]);
    viewer.run();
    return viewer.close();
  } catch (const Stopped&) {
    return 128 + stopSignal();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "plenvar: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}
