#!/usr/bin/env bash
# gtest-run.sh [EMULATOR] PROGRAM [ARGS...]
# Runs a GoogleTest program and passes only when it exits with 0 and has
# printed GoogleTest's summary line: a program that ends early without a
# failing exit code (some crashes under Wine do) fails its test.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || exit "$rc"
if ! grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$log"; then
  echo "gtest-run.sh: no GoogleTest summary line: the program ended before its tests did" >&2
  exit 1
fi
