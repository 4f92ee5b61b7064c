#!/usr/bin/env bash
# wine-prefix.sh start|stop ROOT [APO]
# start: creates ROOT/prefix (no downloads) and ROOT/home with an ALSA null
# device, so that Wine lists one render and one capture endpoint, installs
# the DLLs of the folder APO (an APO module installation) into the prefix's
# System32, then starts a persistent wine server for the run. stop: ends
# that server.
set -eu
cmd=$1; root=$2; apo=${3:-}
export WINEPREFIX=$root/prefix HOME=$root/home WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$cmd" in
start)
  mkdir -p "$HOME"
  cat > "$HOME/.asoundrc" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
  exec 9>"$root.lock"; flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  if [ -n "$apo" ] && [ -d "$apo" ]; then
    # Renamed into place, so that a file another prefix shares is replaced
    # here, never rewritten.
    system32=$WINEPREFIX/drive_c/windows/system32
    for dll in "$apo"/*.dll; do
      [ -f "$dll" ] || continue
      cp -f "$dll" "$system32/.zv-apo.tmp"
      mv -f "$system32/.zv-apo.tmp" "$system32/$(basename "$dll")"
    done
  fi
  # The server must not inherit the lock.
  exec 9>&-
  wineserver -p </dev/null >/dev/null 2>&1 &
  # Start Wine's own services now, detached from our output: started later by
  # a test program they would inherit its standard handles and keep the
  # caller's pipes open.
  wineboot </dev/null >/dev/null 2>&1 || true
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  ;;
esac
