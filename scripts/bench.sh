#!/usr/bin/env bash
# Builds the benchmarks natively and for Windows, and runs them (the Windows
# ones under Wine).
#   scripts/bench.sh [benchmark options...]   e.g. --benchmark_filter=Process
# ZV_BENCH_BUILD names the build folder (default build/bench).
#
# Debian's Google Benchmark package is native only, so its source package is
# fetched with apt (which checks it against the signed archive index),
# unpacked under the build folder (dpkg-source checks it against its .dsc)
# and built with the library's own mingw toolchain.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${ZV_BENCH_BUILD:-build/bench}
case $build in /*) ;; *) build=$here/$build ;; esac
src=$build/_deps/benchmark-src

# Natively: Debian's Google Benchmark, and FFTW3 for the FIR filter's
# reference (installed here, for the benchmarks only).
native=$build-native
need=()
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/fftw3.h ] || need+=(libfftw3-dev)
[ ${#need[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCHMARKS=ON -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" -j8 --target zv_benchmarks
status=0
for exe in "$native"/bin/bench_*; do
  echo "== $(basename "$exe") (native)"
  "$exe" "$@" || status=$?
done

add_source_entry() {
  # The bookworm source index, signed by the Debian archive key.
  [ "$(id -u)" = 0 ] || { echo "bench.sh: no deb-src entry for bookworm main; run as root once" >&2; exit 1; }
  cat > /etc/apt/sources.list.d/zv-src.sources <<'APT'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
APT
  apt-get update -q
}

fetch_benchmark() {
  local download=$build/_deps/benchmark-download
  apt-get source --print-uris benchmark >/dev/null 2>&1 || add_source_entry
  rm -rf "$download" "$src"
  mkdir -p "$download"
  (cd "$download" && apt-get source --download-only benchmark)
  local dsc
  dsc=$(ls "$download"/benchmark_*.dsc | head -n 1)
  dpkg-source -x "$dsc" "$src"
}

[ -f "$src/CMakeLists.txt" ] || fetch_benchmark

cmake --preset windows -B "$build" -DZV_BUILD_BENCHMARKS=ON -DZV_BENCHMARK_SOURCE_DIR="$src" >/dev/null
cmake --build "$build" -j8 --target zv_benchmarks

root=$build/wine
scripts/wine-prefix.sh start "$root"
trap 'scripts/wine-prefix.sh stop "$root"' EXIT
for exe in "$build"/bin/bench_*.exe; do
  echo "== $(basename "$exe")"
  ZV_WINE_ROOT=$root timeout 600 scripts/wine-run.sh "$exe" "$@" || status=$?
done
exit $status
