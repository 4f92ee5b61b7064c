#!/usr/bin/env bash
# wine-prefix.sh start|stop ROOT [APO]
# start: makes ROOT/prefix and ROOT/home, with an ALSA null device so that
# Wine lists one render and one capture endpoint, installs the DLLs and
# preset packages of the folder APO (an APO module installation) into the
# prefix's System32, then starts a persistent wine server for the run. stop:
# ends that server.
#
# Wine boots once per build tree (no downloads), into wine-template beside
# ROOT. Every prefix is a copy of that template whose files are hard links
# to the template's, except the registry, which is its own. Wine replaces a
# registry file when it saves it and writes no other file of a booted
# prefix in place, so the copies stay apart; a file put into a prefix later
# (a test double in System32) must replace what is there, as
# `cmake -E copy` does, never write into it.
set -eu
cmd=$1; root=$2; apo=${3:-}
template=$(dirname "$root")/wine-template
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="

# Runs a Wine command with the fixed address-space layout of scripts/wine-run.sh
# where the system allows it.
fixed_layout() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

make_home() {
  mkdir -p "$1"
  cat > "$1/.asoundrc" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
}

# Wine's own Windows files, which it copies into every prefix it boots.
wine_windows_files() {
  local dir
  for dir in /usr/lib/x86_64-linux-gnu/wine /usr/lib64/wine /usr/lib/wine /opt/wine*/lib64/wine /opt/wine*/lib/wine; do
    [ -d "$dir/x86_64-windows" ] && { echo "$dir/x86_64-windows"; return; }
  done
}

# A booted prefix holds some 600 MB of copies of Wine's DLLs and drivers,
# which it only reads: each copy that is the same as Wine's file becomes a
# link to it (programs stay copies, which Wine starts by their own path).
# The prefix is then kept from updating itself, since an update rewrites
# those files in place; after an upgrade of Wine, delete the build tree's
# prefixes (wine-template and wine*).
link_wine_files() {
  local prefix=$1 wine file source
  wine=$(wine_windows_files)
  [ -n "$wine" ] || return 0
  echo disable > "$prefix/.update-timestamp"
  find "$prefix/drive_c" -type f ! -iname '*.exe' | while read -r file; do
    source=$wine/$(basename "$file")
    if [ -f "$source" ] && cmp -s "$file" "$source"; then
      ln -sf "$source" "$file"
    fi
  done
}

boot_template() {
  exec 8>"$template.lock"; flock 8
  if [ ! -f "$template/prefix/system.reg" ]; then
    make_home "$template/home"
    HOME=$template/home WINEPREFIX=$template/prefix fixed_layout wineboot -i >/dev/null 2>&1 || true
    HOME=$template/home WINEPREFIX=$template/prefix wineserver -w
    link_wine_files "$template/prefix"
  fi
  exec 8>&-
}

# Hard links where the file system allows them, a plain copy where not.
copy_template() {
  local copy=$WINEPREFIX.copying link target
  rm -rf "$copy"
  cp -a --link "$template/prefix" "$copy" 2>/dev/null || { rm -rf "$copy"; cp -a "$template/prefix" "$copy"; }
  for file in "$template/prefix"/*.reg "$template/prefix/.update-timestamp"; do
    [ -f "$file" ] && cp -p --remove-destination "$file" "$copy/"
  done
  # The user's folders lead to the HOME that Wine was booted with.
  find "$copy/drive_c/users" -type l -lname "$template/home*" | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$HOME${target#"$template/home"}" "$link"
  done
  mv "$copy" "$WINEPREFIX"
}

export WINEPREFIX=$root/prefix HOME=$root/home
case "$cmd" in
start)
  make_home "$HOME"
  exec 9>"$root.lock"; flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    boot_template
    copy_template
  fi
  if [ -n "$apo" ] && [ -d "$apo" ]; then
    # Renamed into place, so that a file another prefix shares is replaced
    # here, never rewritten.
    system32=$WINEPREFIX/drive_c/windows/system32
    for file in "$apo"/*.dll "$apo"/*.zip; do
      [ -f "$file" ] || continue
      cp -f "$file" "$system32/.zv-apo.tmp"
      mv -f "$system32/.zv-apo.tmp" "$system32/$(basename "$file")"
    done
  fi
  # The server must not inherit the lock.
  exec 9>&-
  # In the foreground, so that the persistent server is the prefix's before
  # anything else connects: it returns once it listens (status 2 when a
  # server runs already). Started in the background it can lose that race to
  # wineboot, whose own server ends with the last process of the prefix;
  # the prefix then boots again for whichever test comes next.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  # Start Wine's own services now, detached from our output: started later by
  # a test program they would inherit its standard handles and keep the
  # caller's pipes open.
  fixed_layout wineboot </dev/null >/dev/null 2>&1 || true
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  ;;
esac
