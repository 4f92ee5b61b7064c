#!/usr/bin/env bash
# Builds the DLL and runs the sample host under Wine.
set -eu
cd "$(dirname "$0")/.."; top=$PWD
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target samplehost zvcomn
root=$PWD/build/windows/wine
scripts/wine-prefix.sh start "$root"
trap '"$top/scripts/wine-prefix.sh" stop "$root"' EXIT
cd build/windows/bin
../../../scripts/wine-run.sh samplehost.exe
