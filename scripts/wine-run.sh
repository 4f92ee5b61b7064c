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
# Debian's Wine has no preloader to reserve Wine's address ranges before the
# system loader places anything, so with a randomised layout a process can
# now and then die before its own start has finished (a parent sees
# CreateProcess fail with ERROR_INTERNAL_ERROR, a test exits without a line).
# A fixed layout is inherited by every process it starts.
# Where the system refuses to fix it (a container's system-call filter may),
# Wine runs as it is.
setarch "$(uname -m)" -R true 2>/dev/null && exec setarch "$(uname -m)" -R wine "$@"
exec wine "$@"
