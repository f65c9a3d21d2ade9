#!/usr/bin/env bash
# Checks the browser build (scripts/web) in headless Chromium
# (tests/browser/web_test.js): the page's report and NAME.json against the
# native program's standard output and NAME.json for every example and every
# case of tests/cases that has a NAME.json, each run here with
# `plenvar -n --json --html --no-bmp` and the --exact-clock, --policy and
# --protocol of its NAME.args; then the page as a user meets it.
#
# With PLENVAR_SCREENSHOT_DIR set, saves the page's first view there as web.png.
#
# Usage: web_test.sh PLENVAR SOURCE_DIR PAGE_DIR
# Exits 77 (skipped) without the page, node, npm or chromium.
set -euo pipefail

plenvar=$(realpath "$1")
source=$(realpath "$2")
pages=$3
here=$source/tests/browser

[ -f "$pages/index.html" ] && [ -f "$pages/plenvar.js" ] ||
  { echo "SKIPPED: no browser build in $pages (scripts/web makes it)"; exit 77; }
# shellcheck source=tests/browser/prelude.sh
. "$here/prelude.sh"

scratch=$(mktemp -d /tmp/plenvar-web-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp "$source"/examples/*.in "$source/bench/h10000_20.in" "$scratch"/
for json in "$source"/tests/cases/*.json; do
  name=$(basename "$json" .json)
  cp "$source/tests/cases/$name.in" "$scratch/case-$name.in"
  [ -f "$source/tests/cases/$name.args" ] && cp "$source/tests/cases/$name.args" "$scratch/case-$name.args"
done
for args in "$source"/examples/*.args; do cp "$args" "$scratch/"; done

# The options that the page has: the clock, the policy and the protocol.
for set in "$scratch"/*.in; do
  name=$(basename "$set" .in)
  options=()
  if [ -f "$scratch/$name.args" ]; then
    for word in $(cat "$scratch/$name.args"); do
      case $word in --exact-clock | --policy=* | --protocol=*) options+=("$word") ;; esac
    done
  fi
  printf '%s\n' "${options[@]}" >"$scratch/$name.options"
  (cd "$scratch" && "$plenvar" -n --json --html --no-bmp "${options[@]}" "$name" >"$name.stdout" 2>"$name.stderr") ||
    true  # a set the program refuses is compared all the same
done

node "$here/web_test.js" "$(realpath "$pages")" "$scratch" "${PLENVAR_SCREENSHOT_DIR:-}"
