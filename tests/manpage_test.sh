#!/usr/bin/env bash
# Checks that the manual page formats without a warning and has the sections
# a reader looks for.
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
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
  if ! grep -qx "$section" <<<"$text"; then
    echo "FAIL the section $section is missing"
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "ok   $page renders with every section"
exit "$missing"
