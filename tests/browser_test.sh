#!/usr/bin/env bash
# Checks the HTML chart in headless Chromium (tests/browser/chart_test.js).
# With no PAGE_DIR it first writes pages from tests/browser/fixtures/*.json,
# and from a generated schedule of 20 tasks over a horizon of 10,000 (about
# 100,000 ticks) to measure the size and opening time of a large page. A
# PAGE_DIR holds NAME.html pages, each with its NAME.json beside it. The
# screenshots of the first views go to browser-screenshots/ in the current
# directory.
#
# Usage: browser_test.sh PAGE_WRITER [PAGE_DIR...]
# Exits 77 (skipped) without node, npm or chromium.
set -euo pipefail

writer=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")/browser" && pwd)

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing (scripts/setup installs it)"; exit 77; }
done
chromium=${CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "SKIPPED: $chromium is missing (scripts/setup installs chromium)"; exit 77; }

if [ ! -d "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund) || { echo "FAILED: npm ci in $here"; exit 1; }
fi

screenshots=$PWD/browser-screenshots
mkdir -p "$screenshots"

if [ $# -eq 0 ]; then
  scratch=$(mktemp -d /tmp/plenvar-browser-XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  cp "$here"/fixtures/*.json "$scratch"/
  # Periods that divide 10,000, so that it is the horizon; utilisation 0.9.
  if command -v python3 >/dev/null; then
    python3 "$here/make_schedule.py" large 10000 \
      4:0.2 5:0.2 8:0.4 10:0.5 16:0.7 20:0.9 25:1.1 40:1.8 50:2.2 80:3.6 \
      100:4.5 125:5.6 200:9 250:11 400:18 500:22 625:28 1000:45 2000:90 5000:225 >"$scratch/large.json"
  fi
  for schedule in "$scratch"/*.json; do
    "$writer" "$schedule" "${schedule%.json}.html"
  done
  set -- "$scratch"
fi

export CHROMIUM=$chromium
node "$here/chart_test.js" "$screenshots" "$@"
