// The functions the page calls (through emscripten's ccall): run NAME.in of
// the page's memory file system under these options.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "model/Policy.h"
#include "model/Protocol.h"
#include "web/PageRun.h"

extern "C" {

// policy is "rm", "dm" or "edf", protocol "none", "pip", "pcp" or "srp";
// returns the program's exit status: 2 for options it would refuse, as a
// usage error.
EMSCRIPTEN_KEEPALIVE int plenvar_run(const char* name, const char* policy, const char* protocol, int exactClock) {
  PageRun run;
  run.name = name;
  run.exactClock = exactClock != 0;
  if (!policyOfName(policy, run.policy) || !protocolOfName(protocol, run.protocol)) return 2;
  if (!protocolAppliesTo(run.protocol, run.policy)) {
    std::fprintf(stderr, "plenvar: --protocol: %s applies to fixed priorities, not to --policy edf; expected none or srp\n",
                 protocol);
    return 2;
  }
  return run.run();
}

EMSCRIPTEN_KEEPALIVE double plenvar_simulation_ms() { return PageRun::lastSimulationMilliseconds(); }

EMSCRIPTEN_KEEPALIVE int plenvar_longest_horizon() { return PageRun::kLongestHorizon; }
}
