#!/usr/bin/env bash
# Checks the installation: `cmake --install` puts the binary and the plot
# script (as plenvar-plot-experiment) in bin/, the manual page in
# share/man/man1/, the generated bash completion in
# share/bash-completion/completions/, and in share/doc/plenvar/ the copyright
# file, the README and every file under docs/ and examples/ that the README or
# the manual page names; CPack builds a Debian package that holds every file
# installed, with a stripped binary, depends on Allegro 4's runtime package
# and recommends gnuplot; the packaged plot script draws the CSV of a small
# experiment run by the packaged binary. Installs and packages into a
# temporary directory, never into the system.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}

root=$work/root
doc=$root/share/doc/plenvar
cmake --install "$build" --prefix "$root" >"$work/install.log" 2>&1 || cat "$work/install.log"
check "cmake --install puts the binary in bin/" test -x "$root/bin/plenvar"
check "cmake --install puts scripts/plot-experiment in bin/ as plenvar-plot-experiment" \
  cmp -s "$root/bin/plenvar-plot-experiment" "$source/scripts/plot-experiment"
check "plenvar-plot-experiment is executable" test -x "$root/bin/plenvar-plot-experiment"
check "cmake --install puts the manual page in share/man/man1/" test -s "$root/share/man/man1/plenvar.1.gz"
check "cmake --install puts the generated bash completion in share/bash-completion/completions/" \
  cmp -s "$root/share/bash-completion/completions/plenvar" "$build/plenvar.bash-completion"
check "cmake --install puts the copyright file in share/doc/plenvar/" \
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright"
check "cmake --install puts the README in share/doc/plenvar/" cmp -s "$doc/README.md" "$source/README.md"

# Every file of docs/ and examples/ that the README or the manual page names
# (a name that is no file, such as docs/NAME.png, is a pattern in the text),
# at the same place beside the installed README, so that its links hold.
named=$(grep -ohE '(docs|examples)/[A-Za-z0-9_.-]+' "$source/README.md" "$source/plenvar.1" | sort -u)
count=0
for file in $named; do
  [ -f "$source/$file" ] || continue
  count=$((count + 1))
  check "cmake --install puts $file in share/doc/plenvar/" cmp -s "$doc/$file" "$source/$file"
done
check "the README and the manual page name files of docs/ and examples/ ($count)" test "$count" -gt 0
check "the README's pictures are installed beside it" \
  bash -c 'for picture in $(grep -oE "\]\(docs/[^)]+\)" "$1" | tr -d "]()"); do test -s "$2/$picture" || exit 1; done' \
  _ "$source/README.md" "$doc"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
  cat "$work/cpack.log"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
  dpkg-deb -I "$deb" >"$work/info"
  dpkg-deb -x "$deb" "$work/unpacked"
  (cd "$root" && find . -type f | sort) >"$work/installed"
  (cd "$work/unpacked/usr" && find . -type f | sort) >"$work/packaged"
  check "the package holds under /usr every file cmake --install puts ($(wc -l <"$work/installed") files)" \
    cmp -s "$work/installed" "$work/packaged"
  check "the package's binary is stripped" \
    bash -c '! readelf -S "$1" | grep -q "\.symtab"' _ "$work/unpacked/usr/bin/plenvar"
  check "the package depends on liballegro4.4" grep -Eq '^ Depends:.*\bliballegro4\.4\b' "$work/info"
  check "the package recommends gnuplot" grep -Eq '^ Recommends:.*\bgnuplot' "$work/info"

  # The packaged plot script on a small experiment of the packaged binary.
  bin=$work/unpacked/usr/bin
  plot=$work/plot
  mkdir "$plot"
  (cd "$plot" && "$bin/plenvar" experiment --tasks 3 --sets 4 --utilisation-from 0.5 --utilisation-to 1 \
    --utilisation-step 0.25 --jobs 1 --output small.csv >summary.txt 2>&1)
  check "the packaged plenvar writes a small experiment CSV (settings line, header, 12 rows)" \
    test "$(wc -l <"$plot/small.csv")" -eq 14
  (cd "$plot" && "$bin/plenvar-plot-experiment" small.csv >printed.txt 2>errors.txt)
  check "plenvar-plot-experiment draws it and prints the two files" \
    test "$(cat "$plot/printed.txt" 2>/dev/null)" = "$(printf 'small.svg\nsmall.png')"
  check "small.svg is an SVG with the three judges' curves" \
    bash -c 'grep -q "<svg" "$1" && grep -q "utilisation bound" "$1" && grep -q "response-time test" "$1" &&
             grep -q "simulation" "$1"' _ "$plot/small.svg"
  check "small.png is a PNG of 800 x 500" \
    bash -c 'file "$1" | grep -q "PNG image data, 800 x 500"' _ "$plot/small.png"
  (cd "$plot" && "$bin/plenvar" experiment --tasks 3 --sets 4 --utilisation-from 0.5 --utilisation-to 1 \
    --utilisation-step 0.25 --jobs 1 --policy rm,edf --deadlines 0.5:1 --output policies.csv >/dev/null 2>&1 &&
    "$bin/plenvar-plot-experiment" policies.csv >/dev/null 2>>errors.txt)
  check "policies.svg has a curve per policy and judge" \
    bash -c 'for title in "rm utilisation bound" "rm response-time test" "rm simulation" "edf utilisation bound" \
                          "edf demand test" "edf simulation"; do grep -q "$title" "$1" || exit 1; done' _ "$plot/policies.svg"
  "$bin/plenvar-plot-experiment" >/dev/null 2>"$plot/usage.txt"
  usage_status=$?
  check "plenvar-plot-experiment without a CSV gives its usage under its installed name, status 1" \
    test "$usage_status-$(cat "$plot/usage.txt")" = "1-Usage: plenvar-plot-experiment CSV"
  [ -s "$plot/errors.txt" ] && cat "$plot/errors.txt"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
