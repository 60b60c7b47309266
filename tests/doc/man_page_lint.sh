#!/usr/bin/env bash
# The manual page renders without a single warning from groff, mandoc or lexgrog (what man-db's index
# reads). Usage: man_page_lint.sh PAGE. Exits 77 (skipped) when a checker is not installed.
set -uo pipefail
page=$1
for tool in groff mandoc lexgrog; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (./dev setup installs it)"; exit 77; }
done

failed=0
# Runs a checker; any output from it is a warning, and so is a failed exit.
check() {
  local out
  out=$("$@" 2>&1)
  local rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "FAILED: $* (exit $rc)"
    printf '%s\n' "$out"
    failed=1
  fi
}
check groff -ww -man -Tutf8 -z "$page"
check mandoc -T lint -W style "$page"
# lexgrog prints the page's NAME line; what matters is that it finds one.
lexgrog "$page" >/dev/null || { echo "FAILED: lexgrog finds no NAME section in $page"; failed=1; }
grep -q '@[A-Z_]*@' "$page" && { echo "FAILED: $page holds an unfilled @VARIABLE@"; failed=1; }
exit $failed
