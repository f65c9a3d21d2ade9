#!/usr/bin/env bash
# Checks that the manual page formats without a warning, has the sections a
# reader looks for and describes the usage status 2 and the miss status 3
# (tests/options_test.sh checks that it describes every option).
# Usage: manpage_test.sh MANUAL_PAGE
set -uo pipefail
page=$1

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL groff warns about $page:"
  echo "$warnings"
  exit 1
fi
text=$(MANWIDTH=80 man -l "$page" 2>&1 | col -b)
missing=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  if ! grep -qx "$section" <<<"$text"; then
    echo "FAIL the section $section is missing"
    missing=1
  fi
done
for status in "2[[:space:]]+a[[:space:]]+usage[[:space:]]+error" "3[[:space:]]+with[[:space:]]+--fail-on-miss"; do
  if ! grep -qE "^       $status" <<<"$text"; then
    echo "FAIL EXIT STATUS does not describe status ${status%%\[*}"
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "ok   $page renders with every section and statuses 2 and 3"
exit "$missing"
