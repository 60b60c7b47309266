#!/usr/bin/env bash
# `cmake --install` puts the program, its manual page, the README and the licence where a Linux user looks for them,
# and the installed program runs. Usage: install_layout_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
prefix=$build/install-layout-test
rm -rf "$prefix"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/morvadyn
share/doc/morvadyn/README.md
share/doc/morvadyn/changelog
share/doc/morvadyn/copyright
share/man/man1/morvadyn.1"
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
  printf 'FAILED: installed files differ\nexpected:\n%s\ninstalled:\n%s\n' "$expected" "$installed"
  exit 1
fi
[ -x "$prefix/bin/morvadyn" ] || { echo "FAILED: bin/morvadyn is not executable"; exit 1; }
# The installed program runs on its own: the usage text and exit 1 without a command.
set +e
"$prefix/bin/morvadyn" /noheader >"$prefix/usage.txt"
rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^Usage:' "$prefix/usage.txt" || { echo "FAILED: the installed program gave exit $rc"; exit 1; }
grep -q "^\.TH MORVADYN 1 .* \"morvadyn $version\"" "$prefix/share/man/man1/morvadyn.1" ||
  { echo "FAILED: the manual page does not carry the version $version"; exit 1; }
echo "installed: $(echo $expected)"
