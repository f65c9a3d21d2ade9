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
  # The periodic tasks of bench/h10000_20.in, whose hyperperiod is 10,000.
  if command -v python3 >/dev/null; then
    python3 "$here/make_schedule.py" large 10000 \
      10:0.4 16:1.1 16:0.2 20:1.8 25:0.5 40:1.3 50:4.3 80:1.5 100:8.6 125:2.5 \
      200:11.6 250:11.0 400:5.8 500:1.7 625:22.9 625:13.8 1000:7.0 1250:1.4 2000:34.3 2500:58.4 >"$scratch/large.json"
  fi
  for schedule in "$scratch"/*.json; do
    "$writer" "$schedule" "${schedule%.json}.html"
  done
  set -- "$scratch"
fi

export CHROMIUM=$chromium
node "$here/chart_test.js" "$screenshots" "$@"
