#!/usr/bin/env bash
# Builds the benchmarks and runs them: natively with Debian's Google
# Benchmark package (installed when missing), and for Windows under Wine
# with the project's own timing harness. Options go to both, e.g.
#   scripts/bench.sh --benchmark_filter=Process --benchmark_min_time=2
set -eu
cd "$(dirname "$0")/.."; top=$PWD
scripts/setup.sh
# Debian's Google Benchmark, and FFTW3 for the FIR filter's reference
# (native benchmarks only).
need=()
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/fftw3.h ] || need+=(libfftw3-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target zv_benchmarks
cmake --preset windows -DZV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build --preset windows --target zv_benchmarks

root=$top/build/windows/wine-bench
# With the APO module installed as on a product machine: its version decides
# the layout of the settings tree, and the change receives need the engine one.
scripts/wine-prefix.sh start "$root" "$top/build/windows/bin/apodouble/current"
trap '"$top/scripts/wine-prefix.sh" stop "$root"' EXIT
status=0
for exe in build/bench/bin/bench_*; do
  echo "== native: $(basename "$exe")"
  "$exe" "$@" || status=$?
done
for exe in build/windows/bin/bench_*.exe; do
  echo "== Windows, under Wine: $(basename "$exe")"
  ZV_WINE_ROOT=$root timeout 600 scripts/wine-run.sh "$exe" "$@" || status=$?
done
exit $status
