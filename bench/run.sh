#!/bin/bash
# Builds the programs and the benchmarks in Release into build/bench and prints the comparison.
#   bash bench/run.sh [RUNS]
# REFERENCE_BIN=DIR also compares the batch rows with another build's programs (DIR/koveltra);
# KOVELTRA_BENCH_NO_DSKTRANS=1 neither installs nor runs dsktrans (its rows are left out).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/bench"
runs="${1:-11}"

tools=(xxd:xxd strace:strace)
[ "${KOVELTRA_BENCH_NO_DSKTRANS:-0}" = 1 ] || tools+=(dsktrans:libdsk-utils)
missing=()
for tool in "${tools[@]}"; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVELTRA_BENCH=ON >/dev/null
cmake --build "$build" --target koveltra command_com sapfs dump_decode_bench make_bench_inputs \
  dump_feeder floor whole_run_bench >/dev/null
if [ "${KOVELTRA_BENCH_NO_DSKTRANS:-0}" != 1 ]; then
  "$build/bin/whole_run_bench" "$build/bin" "$build/bin" "$build/work" "$runs"
  bash "$repo/bench/collection_bench.sh" "$build/bin" "$build/work" "$runs"
fi
bash "$repo/bench/batch_bench.sh" "$build/bin" "$build/work" "$(((runs + 1) / 2))" \
  "${REFERENCE_BIN:-}"
