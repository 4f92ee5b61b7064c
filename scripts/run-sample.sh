#!/usr/bin/env bash
# Builds the DLL and runs the sample host under Wine, in a prefix of its own
# (build/windows/wine-sample) into whose System32 the sample's stand-in of
# the product's installation goes: an APO module stand-in and the preset
# package of the sample's device. The sample then makes Wine's render
# endpoint one of the product's (--seed).
set -eu
cd "$(dirname "$0")/.."; top=$PWD
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target samplehost zvcomn
root=$PWD/build/windows/wine-sample
scripts/wine-prefix.sh start "$root" "$PWD/build/windows/bin/sampleinstall"
trap '"$top/scripts/wine-prefix.sh" stop "$root"' EXIT
cd build/windows/bin
ZV_WINE_ROOT=$root ../../../scripts/wine-run.sh samplehost.exe --seed
