// Simulates a task-set file in the browser build under node, as the page
// does, this many times, and prints the best simulation time in ms: the
// figure that bench/Web_bench.cpp sets against the native simulation.
// Usage: node web_simulation.js PLENVAR_JS FILE.in REPEATS
"use strict";
const fs = require("fs");
const [script, file, repeats] = process.argv.slice(2);
require(script)({ print: () => {}, printErr: () => {} }).then((plenvar) => {
  plenvar.FS.writeFile("set.in", fs.readFileSync(file, "utf8"));
  let best = Infinity;
  for (let i = 0; i < Number(repeats); i++) {
    const status = plenvar.ccall("plenvar_run", "number", ["string", "string", "string", "number"],
                                 ["set", "rm", "none", 0]);
    if (status !== 0) process.exit(1);
    best = Math.min(best, plenvar.ccall("plenvar_simulation_ms", "number", [], []));
  }
  console.log(best);
});
