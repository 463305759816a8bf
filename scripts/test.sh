#!/usr/bin/env bash
# Build and run every test: the clang-format style, the layers of every room, the suite built with
# g++, the suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, the
# installed program and its Debian package, the set-up script, then each fuzz target for a bounded
# time (KOVELTRA_FUZZ_SECONDS, 60 by default). Warnings are errors in every build. Every stage runs
# even when one before it fails; the run ends with one line per stage (and what each skipped, and
# why) and the totals, and exits non-zero when any failed. KOVELTRA_JOBS caps the parallel jobs (all
# processors by default); KOVELTRA_DISKS names the folder of the real disks (../shared/disks beside
# the repository by default).
set -uo pipefail
cd "$(dirname "$0")/.."
export KOVELTRA_JOBS=${KOVELTRA_JOBS:-$(nproc)}
fuzz_seconds=${KOVELTRA_FUZZ_SECONDS:-60}
logs=build/test-logs
mkdir -p "$logs"

summary=()
passed=0
failed=0
started=$SECONDS

# Record one stage: its name, whether it passed, and what it counted.
record() {
  local name=$1 status=$2 detail=$3 result=passed
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-28s %-7s %s' "$name" "$result" "$detail")")
}

# Lines under a stage's line: what it skipped and why.
note() { summary+=("$(printf '%-28s %s' "" "$1")"); }

# The skipped tests of a ctest run, counted by the reason each gave: GoogleTest writes
# "FILE:LINE: Skipped" and the reason on the next line, which ctest keeps in LastTest.log.
note_skipped_tests() {
  local folder=$1 count reason
  while read -r count reason; do
    note "skipped $count: ${reason:-no reason given}"
  done < <(sed -n '/: Skipped$/{n;p}' "$folder/Testing/Temporary/LastTest.log" 2>/dev/null |
    sort | uniq -c | sort -rn)
}

# A stage's time, from the SECONDS it started at.
took() { echo "$((SECONDS - $1)) s"; }

# Every C++ source of the tree, with or without git: git's tracked and untracked files less the
# ignored ones, or else the same set found by find (the build folders and out/ are ignored).
# Formatters before 17 take `struct stat info {};` for a struct's definition and keep the blank
# that later ones remove, so braced initialisers of that form are written `= {}`; the check
# refuses the other form whatever the formatter's version.
run_style() {
  local at=$SECONDS files status version
  echo "== style (clang-format)"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h'
  else
    find . \( -path ./.git -o -path './build*' -o -path ./out \) -prune -o -type f \
      \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
  fi | sort -u >"$logs/style-files"
  files=$(wc -l <"$logs/style-files")
  version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9.]*\).*/\1/p')
  xargs clang-format --dry-run --Werror <"$logs/style-files"
  status=$?
  if xargs grep -nE '\bstruct [A-Za-z_][A-Za-z_0-9]* [A-Za-z_][A-Za-z_0-9]* ?\{.*\};' \
    <"$logs/style-files"; then
    echo "write these braced initialisers as '= {...}': formatters differ on them"
    status=1
  fi
  record "style (clang-format)" "$status" "$files files, clang-format ${version:-?}, $(took "$at")"
}

# The layers of every room and the room rules (scripts/layers.txt), then the check's own cases,
# each an include planted on purpose in a scratch copy of the sources.
run_layers() {
  local at=$SECONDS status
  echo "== layers"
  bash scripts/check-layers.sh | tee "$logs/layers.log"
  status=${PIPESTATUS[0]}
  record "layers" "$status" "$(sed -n 's/^layers: \(.*\), all kept$/\1/p' "$logs/layers.log"), $(took "$at")"
  at=$SECONDS
  echo "== layer check's cases"
  bash scripts/check-layers-test.sh | tee "$logs/layers-test.log"
  status=${PIPESTATUS[0]}
  record "layer check's cases" "$status" "$(grep -c '^ok: ' "$logs/layers-test.log") cases, $(took "$at")"
}

# Configure, build and run the suite in a folder; the counts come from ctest's own last line.
run_suite() {
  local name=$1 folder=$2 at=$SECONDS status counts skipped
  shift 2
  echo "== $name"
  {
    cmake -S . -B "$folder" -G Ninja -DKOVELTRA_TESTS=ON -DKOVELTRA_WERROR=ON "$@" >/dev/null &&
      cmake --build "$folder" -j "$KOVELTRA_JOBS"
  } || {
    record "$name" 1 "build failed, $(took "$at")"
    return
  }
  ctest --test-dir "$folder" --output-on-failure -j "$KOVELTRA_JOBS" |
    tee "$logs/$(basename "$folder").log"
  status=${PIPESTATUS[0]}
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\2 tests, \1 failed/p' \
    "$logs/$(basename "$folder").log")
  skipped=$(grep -c ' (Skipped)$' "$logs/$(basename "$folder").log")
  record "$name" "$status" "${counts:-no test count}, $skipped skipped, $(took "$at")"
  note_skipped_tests "$folder"
}

run_setup_check() {
  local at=$SECONDS status
  echo "== set-up script"
  bash scripts/check-setup.sh | tee "$logs/setup-check.log"
  status=${PIPESTATUS[0]}
  record "set-up script" "$status" "$(grep -c '^ok: ' "$logs/setup-check.log") cases, $(took "$at")"
  while IFS= read -r line; do
    note "$line"
  done < <(grep '^skipped: ' "$logs/setup-check.log")
}

run_install_check() {
  local at=$SECONDS status
  echo "== install and package"
  bash scripts/check-install.sh build/install-check -DCMAKE_CXX_COMPILER=g++ -DKOVELTRA_WERROR=ON |
    tee "$logs/install-check.log"
  status=${PIPESTATUS[0]}
  record "install and package" "$status" \
    "$(grep -c '^ok: ' "$logs/install-check.log") checks, $(took "$at")"
  while IFS= read -r line; do
    note "$line"
  done < <(grep '^skipped: ' "$logs/install-check.log")
}

# fuzz/run.sh prints "TARGET: N executions, ok" (or FINDING) for each target it ran.
run_fuzz() {
  local at=$SECONDS status line target rest
  echo "== fuzzing (libFuzzer, $fuzz_seconds s per target)"
  bash fuzz/run.sh build/fuzz "$fuzz_seconds" -DKOVELTRA_WERROR=ON | tee "$logs/fuzz.log"
  status=${PIPESTATUS[0]}
  if ! grep -q '^[a-z_]*: [0-9]* executions, ' "$logs/fuzz.log"; then
    record "fuzz" 1 "no target ran, $(took "$at")"
    return
  fi
  while IFS= read -r line; do
    target=${line%%:*}
    rest=${line#*: }
    if [[ $rest == *", ok" ]]; then
      record "fuzz $target" 0 "${rest%, ok} in $fuzz_seconds s"
    else
      record "fuzz $target" 1 "${rest%, *} in $fuzz_seconds s, a finding in build/fuzz/findings/$target"
    fi
  done < <(grep '^[a-z_]*: [0-9]* executions, ' "$logs/fuzz.log")
  [ "$status" -eq 0 ] || grep -q ', FINDING$' "$logs/fuzz.log" || record "fuzz" 1 "run failed"
}

run_style
run_layers
run_suite "g++ suite" build/plain -DCMAKE_CXX_COMPILER=g++
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "sanitizer suite (clang)" build/sanitize -DCMAKE_CXX_COMPILER=clang++ \
  -DKOVELTRA_SANITIZE=ON
run_install_check
run_setup_check
if [ -f fuzz/CMakeLists.txt ]; then
  run_fuzz
fi

echo
echo "== summary"
for line in "${summary[@]}"; do
  echo "$line"
done
elapsed=$((SECONDS - started))
echo "total: $((passed + failed)) stages, $passed passed, $failed failed, in $((elapsed / 60)) min $((elapsed % 60)) s"
[ "$failed" -eq 0 ]
