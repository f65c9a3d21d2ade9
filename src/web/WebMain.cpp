// The functions the page calls (through emscripten's ccall): run NAME.in of
// the page's memory file system under these options.
#include <emscripten/emscripten.h>

#include <string>

#include "model/Policy.h"
#include "web/PageRun.h"

extern "C" {

// policy is "rm", "dm" or "edf"; returns the program's exit status, 2 for
// another policy, as a usage error.
EMSCRIPTEN_KEEPALIVE int plenvar_run(const char* name, const char* policy, int exactClock) {
  PageRun run;
  run.name = name;
  run.exactClock = exactClock != 0;
  if (!policyOfName(policy, run.policy)) return 2;
  return run.run();
}

EMSCRIPTEN_KEEPALIVE double plenvar_simulation_ms() { return PageRun::lastSimulationMilliseconds(); }

EMSCRIPTEN_KEEPALIVE int plenvar_longest_horizon() { return PageRun::kLongestHorizon; }
}
