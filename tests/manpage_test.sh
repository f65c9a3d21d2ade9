#!/usr/bin/env bash
# Checks that the manual page formats without a warning, has the sections a
# reader looks for and describes every option and the usage status 2.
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
# Every option of the command line, and the usage status 2.
for option in "-h, --help" "-V, --version" "-o, --output-dir dir" "-n, --no-window" "-q, --quiet" "--json" "--png" "--html" "--no-bmp" "--exact-clock"; do
  # A short tag shares its line with the description.
  if ! grep -qE "^       ${option}( |$)" <<<"$text"; then
    echo "FAIL the option $option is not described"
    missing=1
  fi
done
if ! grep -qE "^       2[[:space:]]+a[[:space:]]+usage[[:space:]]+error" <<<"$text"; then
  echo "FAIL EXIT STATUS does not describe status 2"
  missing=1
fi
[ "$missing" -eq 0 ] && echo "ok   $page renders with every section and option"
exit "$missing"
