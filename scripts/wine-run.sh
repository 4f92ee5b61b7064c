#!/usr/bin/env bash
# Runs a Windows program under Wine with the build tree's private prefix.
# ZV_WINE_ROOT (set by ctest) names the folder that holds the prefix and the
# test HOME; outside ctest it defaults to the build folder of the windows preset.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
root=${ZV_WINE_ROOT:-$here/build/windows/wine}
export WINEPREFIX=$root/prefix
export HOME=$root/home
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
[ -f "$WINEPREFIX/system.reg" ] || "$here/scripts/wine-prefix.sh" start "$root" >/dev/null
exec wine "$@"
