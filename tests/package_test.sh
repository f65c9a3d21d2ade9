#!/usr/bin/env bash
# Checks the installation: `cmake --install` puts the binary in bin/ and the
# manual page in share/man/man1/, and CPack builds a Debian package that holds
# both and depends on Allegro 4's runtime package. Installs and packages into
# a temporary directory, never into the system.
# Usage: package_test.sh BUILD_DIR
set -uo pipefail
build=$1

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

cmake --install "$build" --prefix "$work/root" >"$work/install.log" 2>&1 || cat "$work/install.log"
check "cmake --install puts the binary in bin/" test -x "$work/root/bin/plenvar"
check "cmake --install puts the manual page in share/man/man1/" \
  test -s "$work/root/share/man/man1/plenvar.1.gz"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
  cat "$work/cpack.log"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
  dpkg-deb -c "$deb" >"$work/contents"
  dpkg-deb -I "$deb" >"$work/info"
  check "the package holds /usr/bin/plenvar" grep -Eq ' \./usr/bin/plenvar$' "$work/contents"
  check "the package holds the manual page" grep -Eq ' \./usr/share/man/man1/plenvar\.1\.gz$' "$work/contents"
  check "the package depends on liballegro4.4" grep -Eq '^ Depends:.*\bliballegro4\.4\b' "$work/info"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
