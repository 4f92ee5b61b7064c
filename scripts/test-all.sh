#!/usr/bin/env bash
# Builds and runs every test: the native preset (portable sources under
# AddressSanitizer and UBSan), a short run of the format readers' fuzzers
# and the windows preset (under Wine).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
scripts/fuzz.sh 20
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
