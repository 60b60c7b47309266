#!/usr/bin/env bash
# The Windows zip as a user meets it: it unpacks to morvadyn.exe, README.txt and LICENSE.txt (the README
# and the licence with CRLF line ends) and the acceptance check (its text with CRLF line ends, its
# expected outputs byte for byte as in tests/windows/expected), and the .exe runs headless under Wine,
# printing the same usage bytes as the Linux build and as the acceptance check's expected usage.
# Run after ./dev package (CI does):   tests/package/win64_zip_test.sh [BUILD_DIR]   (default: build)
# Without the Windows toolchain file there is no zip, and the test says so and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ ! -f cmake/mingw-w64-x86_64.cmake ]; then
  echo "skipped: no cmake/mingw-w64-x86_64.cmake, so no Windows build and no zip"
  exit 0
fi
build=$(cd "${1:-build}" && pwd)
shopt -s nullglob
zips=("$build"/morvadyn-*-win64.zip)
shopt -u nullglob
[ ${#zips[@]} -eq 1 ] || fail "expected one morvadyn-*-win64.zip in $build (./dev package makes it), found ${#zips[@]}"
zip=${zips[0]}
name=$(basename "$zip" .zip)

work=$build/win64-zip-test
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cmake -E tar xf "$zip")
contents=$(cd "$work/$name" && find . -type f -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
wanted=$( (printf '%s\n' LICENSE.txt README.txt morvadyn.exe acceptance/ACCEPTANCE.txt
           cd tests/windows && find expected -type f -printf 'acceptance/%p\n') | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "$wanted" ] || fail "$zip holds: $contents; expected: $wanted"
echo "unpacked $name: LICENSE.txt, README.txt, morvadyn.exe, acceptance/ACCEPTANCE.txt and $(find tests/windows/expected -type f | wc -l) expected outputs"

# Text with CRLF line ends that is the repository's file without them.
for pair in README.txt:README.md LICENSE.txt:LICENSE acceptance/ACCEPTANCE.txt:tests/windows/acceptance.md; do
  copy=$work/$name/${pair%%:*}
  text=${pair#*:}
  ! grep -q $'[^\r]$\|^$' "$copy" || fail "$(basename "$copy") has a line that does not end in CRLF"
  tr -d '\r' <"$copy" | cmp -s - "$text" || fail "$(basename "$copy") without its CRs is not $text"
  echo "$(basename "$copy"): $text with CRLF line ends"
done
diff -r "$work/$name/acceptance/expected" tests/windows/expected >/dev/null ||
  fail "the zip's expected outputs differ from tests/windows/expected"
echo "acceptance/expected: tests/windows/expected byte for byte"

# The usage text, from the Linux build of the same sources, is what the .exe must print byte for byte.
rc=0
"$build/morvadyn" >"$work/expected" || rc=$?
[ $rc -eq 1 ] || fail "the Linux build gave exit $rc for its usage"
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || fail "wine is not installed"
# A prefix of its own under the build folder, no display, and no prompt to install Mono or Gecko.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rc=0
"$wine" "$work/$name/morvadyn.exe" >"$work/stdout" 2>"$work/stderr" </dev/null || rc=$?
wineserver -w 2>/dev/null || true
if [ $rc -ne 1 ] || ! cmp -s "$work/expected" "$work/stdout"; then
  echo "morvadyn.exe under wine gave exit $rc (expected 1) and printed:" >&2
  cat -A "$work/stdout" >&2
  echo "expected:" >&2
  cat -A "$work/expected" >&2
  cat "$work/stderr" >&2
  fail "morvadyn.exe's usage text"
fi
cmp -s "$work/stdout" "$work/$name/acceptance/expected/usage.txt" || fail "the acceptance check's usage.txt"
echo "morvadyn.exe under wine: the usage text byte for byte, exit 1, as the acceptance check expects"
rm -rf "$work"
