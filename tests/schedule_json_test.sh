#!/usr/bin/env bash
# Writes the JSON report of every task set in examples/, each in a directory
# of its own, and validates it against docs/schedule.schema.json with
# python3-jsonschema.
# Usage: schedule_json_test.sh PLENVAR_SCHEDULE_JSON SOURCE_DIR
set -uo pipefail
writer=$1
source=$2
schema="$source/docs/schedule.schema.json"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for example in "$source"/examples/*.in; do
  name=$(basename "$example" .in)
  mkdir "$work/$name"
  cp "$example" "$work/$name/"
  if ! (cd "$work/$name" && "$writer" "$name" >stdout 2>stderr); then
    echo "FAIL $name: no $name.json written: $(cat "$work/$name/stderr")"
    failed=$((failed + 1))
  elif ! python3 "$source/tests/validate_json.py" "$schema" "$work/$name/$name.json"; then
    echo "FAIL $name: $name.json does not follow the schema"
    failed=$((failed + 1))
  else
    echo "ok   $name"
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
