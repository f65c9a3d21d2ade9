#!/usr/bin/env bash
# Checks the HTML chart that plenvar writes, in headless Chromium
# (tests/browser/chart_test.js). Runs `plenvar -n -q --html --json --no-bmp`
# on every task set in examples/ (with the options of its NAME.args;
# overloaded.in misses deadlines) and on
# bench/h10000_20.in (20 tasks over a horizon of 10,000, about 100,000 ticks:
# the size and opening time of a large page), each in a scratch directory,
# and on the overloaded example once more with --exact-clock (as
# overloaded-exact), whose times are exact tenths; and on horizon1e6, the
# same 20 tasks and one of period 10^6 that makes the horizon 10^6 units
# (410,000 jobs, 518,000 runs: the page must open within 3 s and redraw
# within 50 ms all the same; the program writes it in about 2 s, 6 s in a
# Debug build and 19 s with the sanitizers, and as the page's times do not
# depend on how the program was built, every build runs it). Then checks
# each NAME.html against the NAME.json written beside it.
#
# With PLENVAR_SCREENSHOT_DIR set, a screenshot of every page's first view is
# saved there as NAME.png (scripts/charts takes docs/html.png from
# it).
#
# Usage: browser_test.sh PLENVAR SOURCE_DIR
# Exits 77 (skipped) without node, npm or chromium.
set -euo pipefail

plenvar=$(realpath "$1")
source=$(realpath "$2")
here=$source/tests/browser

# shellcheck source=tests/browser/prelude.sh
. "$here/prelude.sh"

scratch=$(mktemp -d /tmp/plenvar-browser-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp "$source"/examples/*.in "$source/bench/h10000_20.in" "$scratch"/
cp "$source/examples/overloaded.in" "$scratch/overloaded-exact.in"
{ cat "$source/bench/h10000_20.in"; echo "periodic 1000000 0 0 0 0"; } >"$scratch/horizon1e6.in"

writePage() {
  (cd "$scratch" && "$plenvar" -n -q --html --json --no-bmp "$@" >/dev/null) ||
    { echo "FAILED: plenvar -n -q --html --json --no-bmp $* ended with status $?"; exit 1; }
}
for set in "$scratch"/*.in; do
  name=$(basename "$set" .in)
  options=()
  [ -f "$source/examples/$name.args" ] && mapfile -t options <"$source/examples/$name.args"
  if [ "$name" = overloaded-exact ]; then writePage --exact-clock "$name"; else writePage "${options[@]}" "$name"; fi
done

node "$here/chart_test.js" "${PLENVAR_SCREENSHOT_DIR:-}" "$scratch"
