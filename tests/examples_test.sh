#!/usr/bin/env bash
# Runs plenvar on every task set in examples/ without a display, each in a
# directory of its own, and checks what a user of the README would see: exit
# status 0, only the no-window line on standard error (and, for the overloaded
# example, the line of its deadline misses, for the demo the warning of its
# deferrable server's release jitter), both NAME.bmp and
# NAME.out written, and docs/NAME.png, the same chart, shown in the README. The
# overloaded example must be rejected by both schedulability tests.
# Usage: examples_test.sh PLENVAR_BINARY SOURCE_DIR
set -uo pipefail
plenvar=$1
source=$2
noWindow="plenvar: cannot open the window (no display); going on without it"
overloadedMisses="plenvar: T4 (12, 3.0) missed the deadline of 3 of its 9 jobs; the first missed job was released at 0.0"
# The demo's deferrable server may take its capacity twice within less than
# its period, which the response-time test does not count for T6.
demoJitter="plenvar: warning: T6 (20, 2.0) passes the response-time test with w = 18.000000, but a deferrable server can run at the end of one period and again at the start of the next; with each deferrable server taken as a task released up to its period minus its capacity late, its response time reaches 20.5, beyond its period: its deadlines may be missed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $name: $1"
  failures=$((failures + 1))
}

checkExample() {
  local dir="$work/$name"
  mkdir "$dir"
  cp "$source/examples/$name.in" "$dir/"
  local options=()
  [ -f "$source/examples/$name.args" ] && mapfile -t options <"$source/examples/$name.args"
  (cd "$dir" && env -u DISPLAY "$plenvar" "${options[@]}" "$name" >stdout 2>stderr </dev/null)
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  local expectedErr=$noWindow
  [ "$name" = overloaded ] && expectedErr=$(printf '%s\n%s' "$noWindow" "$overloadedMisses")
  [ "$name" = demo ] && expectedErr=$(printf '%s\n%s' "$noWindow" "$demoJitter")
  [ -f "$source/examples/$name.stderr" ] && expectedErr=$(cat "$source/examples/$name.stderr")
  [ "$(cat "$dir/stderr")" = "$expectedErr" ] || fail "standard error was: $(cat "$dir/stderr")"
  [ "$(head -c 2 "$dir/$name.bmp" 2>/dev/null)" = "BM" ] || fail "$name.bmp is missing or not a BMP image"
  [ -s "$dir/$name.out" ] || fail "$name.out is missing or empty"
  grep -q "Execution finished..." "$dir/stdout" || fail "the simulation did not finish"
  if [ ! -f "$source/docs/$name.png" ]; then
    fail "docs/$name.png is missing (run scripts/charts)"
  elif ! compare -metric AE "$dir/$name.bmp" "$source/docs/$name.png" null: >/dev/null 2>&1; then
    fail "docs/$name.png is not the chart plenvar draws now (run scripts/charts)"
  fi
  grep -q "docs/$name.png" "$source/README.md" || fail "README.md does not show docs/$name.png"
  if [ "$name" = overloaded ]; then
    grep -qx "Suficient: Not accepted scheduling..." "$dir/stdout" || fail "the utilisation test accepted it"
    grep -qx "Accurate: Not accepted scheduling..." "$dir/stdout" || fail "the response-time test accepted it"
  fi
}

passed=0
failed=0
for example in "$source"/examples/*.in; do
  name=$(basename "$example" .in)
  before=$failures
  checkExample
  if [ "$failures" -eq "$before" ]; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
if [ ! -f "$source/examples/overloaded.in" ]; then
  echo "FAIL overloaded: examples/overloaded.in is missing"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
