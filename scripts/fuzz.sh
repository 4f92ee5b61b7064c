#!/usr/bin/env bash
# Builds the format readers' libFuzzer targets (CMake preset "fuzz") and runs
# each for a bounded time, all at once, from the seed corpus that the
# fixture writer makes.
#   scripts/fuzz.sh [seconds per target, default 20]
# A finding is left as build/fuzz/run/<target>-crash-... and fails the run.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run"
build/fuzz/bin/zv_fuzz_seeds "$run/seeds"
targets=(zip_package id_maps preset_binary)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/corpus/$t"
  build/fuzz/bin/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$run/$t-" "$run/corpus/$t" "$run/seeds/$t" >"$run/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -m1 -o 'number_of_executed_units: *[0-9]*' "$run/$t.log" | grep -o '[0-9]*$') executions, no finding"
  else
    status=1
    echo "fuzz_$t: FAILED, see $run/$t.log"
    tail -n 40 "$run/$t.log"
  fi
done
exit $status
