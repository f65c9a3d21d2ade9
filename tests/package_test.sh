#!/usr/bin/env bash
# Checks the installation: `cmake --install` puts the binary in bin/, the
# manual page in share/man/man1/, the bash completion in
# share/bash-completion/completions/ and the copyright file, README and
# example task sets in share/doc/plenvar/; CPack builds a Debian package that
# holds all of them, with a stripped binary, and depends on Allegro 4's
# runtime package. The completion offers every option of --help. Installs
# and packages into a temporary directory, never into the system.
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
completion=$work/root/share/bash-completion/completions/plenvar
check "cmake --install puts the bash completion in share/bash-completion/completions/" test -s "$completion"
check "cmake --install puts the copyright file in share/doc/plenvar/" \
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$work/root/share/doc/plenvar/copyright"
check "cmake --install puts the README in share/doc/plenvar/" test -s "$work/root/share/doc/plenvar/README.md"
check "cmake --install puts the example task sets in share/doc/plenvar/examples/" \
  test -s "$work/root/share/doc/plenvar/examples/demo.in"

# The options the completion offers after "-", against those --help lists.
offered=$(bash -c 'source "$1"; COMP_WORDS=(plenvar -); COMP_CWORD=1; _plenvar; printf "%s\n" "${COMPREPLY[@]}"' \
  _ "$completion" | sort)
listed=$("$work/root/bin/plenvar" --help | grep -Eo -- '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' | tr -d ' ,' | sort -u)
check "the completion offers every option of --help" test "$offered" = "$listed"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
  cat "$work/cpack.log"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
  dpkg-deb -c "$deb" >"$work/contents"
  dpkg-deb -I "$deb" >"$work/info"
  check "the package holds /usr/bin/plenvar" grep -Eq ' \./usr/bin/plenvar$' "$work/contents"
  check "the package holds the manual page" grep -Eq ' \./usr/share/man/man1/plenvar\.1\.gz$' "$work/contents"
  for file in usr/share/bash-completion/completions/plenvar usr/share/doc/plenvar/copyright \
    usr/share/doc/plenvar/README.md usr/share/doc/plenvar/examples/demo.in; do
    check "the package holds /$file" grep -Eq " \./$file\$" "$work/contents"
  done
  dpkg-deb -x "$deb" "$work/unpacked"
  check "the package's binary is stripped" \
    bash -c '! readelf -S "$1" | grep -q "\.symtab"' _ "$work/unpacked/usr/bin/plenvar"
  check "the package depends on liballegro4.4" grep -Eq '^ Depends:.*\bliballegro4\.4\b' "$work/info"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
