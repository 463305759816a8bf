#!/usr/bin/env bash
# Build and run every test: a plain build with g++, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer with clang, then each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DKOVELTRA_TESTS=ON "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs"
}

echo "== style (clang-format)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h'
else
  find conversion services platform tools tests bench fuzz -name '*.cpp' -o -name '*.h'
fi | xargs clang-format --dry-run --Werror

echo "== plain build (g++)"
run_suite build/plain -DCMAKE_CXX_COMPILER=g++
echo "== sanitizer build (clang, ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/sanitize -DCMAKE_CXX_COMPILER=clang++ -DKOVELTRA_SANITIZE=ON

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzzing (libFuzzer, ${KOVELTRA_FUZZ_SECONDS:-60} s per target)"
  bash fuzz/run.sh build/fuzz "${KOVELTRA_FUZZ_SECONDS:-60}"
fi
