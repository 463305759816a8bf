#!/usr/bin/env bash
# Build the fuzz targets with clang and run each on a copy of its seed corpus for a bounded
# time. Usage: fuzz/run.sh BUILD_DIR SECONDS [CMAKE_OPTION...]. Exits non-zero when a target
# finds anything; the input that did it is left in BUILD_DIR/findings/<target>/.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [CMAKE_OPTION...]" >&2
  exit 2
fi
build=$(realpath -m "$1")
seconds=$2
shift 2
cd "$(dirname "$0")/.."
mapfile -t targets <fuzz/targets.txt

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKOVELTRA_FUZZ=ON "$@" >/dev/null
if ! cmake --build "$build" -j "${KOVELTRA_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" \
    >"$build/build.log" 2>&1; then
  grep -E "error|Error" "$build/build.log" | head -40 >&2
  echo "the fuzz targets did not build (see $build/build.log)" >&2
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
  work="$build/fuzz-run/$target"
  findings="$build/findings/$target"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp fuzz/corpus/"$target"/* "$work"/
  log="$build/fuzz-run/$target.log"
  if "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "$work" \
      >"$log" 2>&1; then
    result=ok
  else
    result=FINDING
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${runs:-0} executions, $result"
  if [ "$result" != ok ]; then
    grep -E "fuzz check failed|ERROR:|SUMMARY:|Test unit written" "$log" | sed 's/^/  /' || true
  fi
done
exit $status
