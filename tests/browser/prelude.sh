# Sourced by the tests that drive headless Chromium (browser_test.sh,
# web_test.sh) with $here set to tests/browser: skips the test (status 77)
# without node, npm or chromium, sets $chromium, and installs puppeteer-core
# into $here/node_modules with npm ci on the first run.
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing (scripts/setup installs it)"; exit 77; }
done
chromium=${CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "SKIPPED: $chromium is missing (scripts/setup installs chromium)"; exit 77; }
if [ ! -d "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund) || { echo "FAILED: npm ci in $here"; exit 1; }
fi
export CHROMIUM=$chromium
