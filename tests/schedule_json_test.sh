#!/usr/bin/env bash
# Writes NAME.json for every task set in tests/cases/ and examples/, on both
# clocks, each run in a directory of its own, and validates them against
# docs/schedule.schema.json with python3-jsonschema, all in one process. A
# set whose case expects a failing status may be refused; every other must
# be written.
# Usage: schedule_json_test.sh PLENVAR_BINARY SOURCE_DIR
set -uo pipefail
plenvar=$1
source=$2
schema="$source/docs/schedule.schema.json"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
documents=()
for taskSet in "$source"/tests/cases/*.in "$source"/examples/*.in; do
  name=$(basename "$taskSet" .in)
  expectsFailure=false
  [ -f "${taskSet%.in}.status" ] && expectsFailure=true
  for clock in drifting exact; do
    option=()
    [ "$clock" = exact ] && option=(--exact-clock)
    dir="$work/$(basename "$(dirname "$taskSet")")-$name-$clock"
    mkdir "$dir"
    cp "$taskSet" "$dir/"
    if (cd "$dir" && env -u DISPLAY "$plenvar" -n --no-bmp --json "${option[@]}" "$name" >stdout 2>stderr); then
      documents+=("$dir/$name.json")
    elif $expectsFailure; then
      echo "ok   $name ($clock): refused, as its case expects"
      passed=$((passed + 1))
    else
      echo "FAIL $name ($clock): no $name.json written: $(cat "$dir/stderr")"
      failed=$((failed + 1))
    fi
  done
done
report=$(python3 "$source/tests/validate_json.py" "$schema" "${documents[@]}")
echo "$report"
passed=$((passed + $(grep -c '^ok ' <<<"$report")))
failed=$((failed + $(grep -c '^FAIL ' <<<"$report")))
[ "$(grep -c '^ok ' <<<"$report")" -eq "${#documents[@]}" ] ||
  { echo "FAIL: ${#documents[@]} documents written, not all of them valid"; failed=$((failed + 1)); }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
