#!/usr/bin/env bash
# The Debian package as a user meets it: apt installs it with the libraries it depends on, morvadyn runs
# from the PATH and writes a folder to an image file that reads back identical, `man morvadyn` renders,
# and `dpkg -r` takes away every file it brought. Run as root after ./dev package (CI does):
#   tests/package/deb_install_test.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "installs a package: run it as root"
build=$(cd "${1:-build}" && pwd)
shopt -s nullglob
debs=("$build"/morvadyn_*_amd64.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one morvadyn_*_amd64.deb in $build (./dev package makes it), found ${#debs[@]}"
deb=${debs[0]}
# An installation that is not ours is left alone.
if dpkg-query -W -f='${db:Status-Status}' morvadyn 2>/dev/null | grep -qv '^not-installed$'; then
  fail "morvadyn is installed already; remove it first (dpkg -r morvadyn)"
fi

work=$build/deb-install-test
rm -rf "$work"
mkdir -p "$work"
installed=0
cleanup() {
  [ $installed = 0 ] || dpkg -r morvadyn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the package depends on the libraries morvadyn links (found by dpkg-shlibdeps)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libburn4 libisofs6 libblkid1 libxxhash0; do
  case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) fail "Depends lacks $library: $depends" ;;
  esac
done

echo "== apt-get install $deb"
# Slim images tell dpkg to leave out manual pages and documents; this package's own are part of the test.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
  -o Dpkg::Options::=--path-include='/usr/share/man/man1/morvadyn.1*' \
  -o Dpkg::Options::=--path-include='/usr/share/doc/morvadyn/*' "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install $deb"; }
installed=1
dpkg -L morvadyn | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$work/files"
echo "installed: $(tr '\n' ' ' <"$work/files")"
# The licence and the changelog where Debian keeps them; lintian finds neither missing.
doc=/usr/share/doc/morvadyn
grep -qxF "$doc/copyright" "$work/files" || fail "the package installs no $doc/copyright"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "$doc/copyright is not in Debian's machine-readable format"
grep -qx 'License: GPL-2+' "$doc/copyright" || fail "$doc/copyright does not give GPL-2+"
grep -q '/usr/share/common-licenses/GPL-2' "$doc/copyright" || fail "$doc/copyright does not refer to GPL-2's text"
grep -qxF "$doc/changelog.gz" "$work/files" || fail "the package installs no $doc/changelog.gz"
version=$(dpkg-query -W -f='${Version}' morvadyn)
zcat "$doc/changelog.gz" | head -1 | grep -qF "morvadyn ($version)" ||
  fail "$doc/changelog.gz does not begin with the package's version $version"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
  ! grep -E ': (no-copyright-file|no-changelog)( |$)' "$work/lintian.txt" ||
    fail "lintian finds the copyright file or the changelog missing"
  echo "lintian: $(grep -c '^[EW]:' "$work/lintian.txt") errors and warnings, neither no-copyright-file nor no-changelog"
else
  fail "lintian is not installed (./dev setup installs it)"
fi
[ "$(command -v morvadyn)" = /usr/bin/morvadyn ] ||
  fail "morvadyn on the PATH is $(command -v morvadyn || echo nothing), not the package's /usr/bin/morvadyn"

echo "== morvadyn from the PATH writes a folder to an image-file recorder"
source=$work/source
mkdir -p "$source/docs/deeper" "$source/empty folder"
printf 'Hello from the package\n' >"$source/hello.txt"
printf 'Names keep their letters\n' >"$source/docs/Ünïcode – named file.txt"
head -c 1500000 /dev/urandom >"$source/docs/deeper/random.bin"
: >"$source/docs/empty.txt"
export MORVADYN_RECORDERS="V:=$work/disc.iso"

# Runs morvadyn with the arguments after "--" and checks its exact standard output and exit code.
expect_run() {
  local expected=$1 code=$2
  shift 3
  local rc=0
  morvadyn "$@" >"$work/stdout" || rc=$?
  if [ $rc -ne "$code" ] || ! printf '%b' "$expected" | cmp -s - "$work/stdout"; then
    echo "morvadyn $* gave exit $rc (expected $code) and printed:" >&2
    cat -A "$work/stdout" >&2
    echo "expected:" >&2
    printf '%b' "$expected" | cat -A >&2
    fail "morvadyn $*"
  fi
}
steps='-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: random-access writes\r\n'
steps+='-Adding files from the source folder to our burn task...\r\n-Burning media...\r\n'
expect_run "$steps-Finalizing Session...\r\nBurn Complete!\r\n" 0 -- /noheader /write "$source" V: /vol "Package test" /finalize
volume=$(xorriso -indev "$work/disc.iso" -pvd_info 2>/dev/null | sed -n 's/^Volume Id *: *//p')
[ "$volume" = PACKAGETEST ] || fail "volume id is '$volume', not PACKAGETEST"
osirrox -indev "$work/disc.iso" -extract / "$work/read-back" 2>/dev/null
diff -r "$source" "$work/read-back" || fail "the disc read back differs from the source folder"
echo "read back with osirrox: identical to the source folder, volume $volume"

# Failures scripts meet: a disc that holds data is refused and left as it was; a drive nobody answers to.
sha256sum "$work/disc.iso" >"$work/disc.sum"
expect_run "${steps}Fatal Error: Could not write files to disc.\r\n" 1 -- /noheader /write "$source" v:\\ /vol again
sha256sum -c --quiet "$work/disc.sum" || fail "a refused write changed the image"
expect_run 'Fatal Error: (Q:\\) is not a writeable drive\r\n' 1 -- /noheader /write "$source" Q:
echo "refused: a written disc (untouched), an unknown drive"

echo "== man morvadyn"
page=$(man -w morvadyn) || fail "man finds no page for morvadyn"
grep -qxF "$page" "$work/files" || fail "man shows $page, which is not the package's"
MANWIDTH=80 man --warnings=w morvadyn >"$work/man.txt" 2>"$work/man.err" || fail "man morvadyn failed"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man morvadyn warned"; }
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -qx "$heading" "$work/man.txt" || fail "man morvadyn has no $heading section"
done
echo "rendered $page: $(wc -l <"$work/man.txt") lines, no warnings"

echo "== dpkg -r morvadyn"
dpkg -r morvadyn >/dev/null
installed=0
status=$(dpkg-query -W -f='${db:Status-Status}' morvadyn 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "after dpkg -r the package is '$status', not gone"
while read -r path; do
  [ ! -e "$path" ] || fail "dpkg -r left $path behind"
done <"$work/files"
hash -r
[ -z "$(command -v morvadyn)" ] || fail "morvadyn is still on the PATH: $(command -v morvadyn)"
[ ! -e /usr/share/doc/morvadyn ] || fail "dpkg -r left /usr/share/doc/morvadyn"
echo "removed: none of its files left"
