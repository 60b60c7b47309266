#!/usr/bin/env bash
# Memcheck over the built binary: one complete write and two failed ones (a name refused while the image is
# built, a disk that fills up during the burn). Each must end as it should, with no memory error and no
# definite or indirect leak.
set -euo pipefail
binary=$(realpath "${1:?usage: tests/valgrind/run.sh path/to/morvadyn}")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/source/folder" "$scratch/bad name"
printf 'hello\n' > "$scratch/source/hello.txt"
head -c 3000000 /dev/urandom > "$scratch/source/folder/random.bin"
printf 'x\n' > "$scratch/bad name/not UTF-8 "$'\xff'
export MORVADYN_RECORDERS="V:=$scratch/disc.iso"

failed=0
# memcheck NAME EXPECTED_EXIT EXPECTED_LAST_LINE ARGS...: runs the binary under memcheck with ARGS.
memcheck() {
  local name=$1 want_exit=$2 want_last=$3; shift 3
  rm -f "$scratch/disc.iso"
  set +e
  valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1 \
    --suppressions="$here/libburnia.supp" --log-file="$scratch/$name.log" \
    "$binary" /noheader "$@" > "$scratch/$name.out"
  local code=$?
  set -e
  local last summary leaks
  last=$(tail -n 1 "$scratch/$name.out" | tr -d '\r')
  summary=$(grep -o 'ERROR SUMMARY: .*' "$scratch/$name.log")
  leaks=$(grep -oE '(definitely|indirectly) lost: [0-9,]+ bytes' "$scratch/$name.log" | paste -sd, - || true)
  echo "$name: exit $code, \"$last\"; $summary; ${leaks:-no leaks}"
  # The program's own exit code 1 and memcheck's are alike: the summary is the judge of memory errors.
  if [ "$code" != "$want_exit" ] || [ "$last" != "$want_last" ] || [[ "$summary" != "ERROR SUMMARY: 0 errors"* ]]
  then
    cat "$scratch/$name.log"
    failed=1
  fi
}

memcheck complete-write 0 'Burn Complete!' /write "$scratch/source" V: /vol Memcheck /finalize
memcheck refused-name 1 'Fatal Error: Could not write files to disc.' /write "$scratch/bad name" V:
# A file-size limit stands in for a full disk; SIGXFSZ ignored, the write sees EFBIG.
(trap '' XFSZ; ulimit -f 1024
 memcheck full-disk 1 'Fatal Error: Could not write files to disc.' /write "$scratch/source" V:
 exit $failed) || failed=1
[ ! -s "$scratch/disc.iso" ] || { echo "full-disk: the image was left half written"; failed=1; }
exit $failed
