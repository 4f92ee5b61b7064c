#!/usr/bin/env bash
# skipped-tests.sh BUILD
# Lists the test cases of the last ctest run in BUILD that were skipped, each
# with the reason it gave, so that a run says what it did not check.
set -eu
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk -v build="$1" '
  / Skipped$/ { skipping = 1; reason = ""; next }
  skipping && /^\[  SKIPPED \] / {
    name = substr($0, 14); sub(/ \([0-9]+ ms\)$/, "", name)
    found[++n] = "  " name ": " reason; skipping = 0; next
  }
  skipping { reason = reason (reason == "" ? "" : " ") $0 }
  END {
    if (n) print "Skipped in " build ", so not checked there:"
    for (i = 1; i <= n; ++i) print found[i]
  }' "$log"
