#!/bin/bash
# A collection run against a reference, row by row: processor time, wall time on
# the disk and on a tmpfs, -j 1, bytes written, the command's peak memory, one disk on the null
# device. The references are dsktrans when it is installed (not with KOVELTRA_BENCH_NO_DSKTRANS=1)
# and another build of this program (REFERENCE_BIN, e.g. a build of the previous release): the
# pairs are run in turn, one of each, and the medians compared.
#   bash bench/batch_bench.sh BIN_DIR WORK_DIR [RUNS] [REFERENCE_BIN]
set -euo pipefail
bin="$(cd "$1" && pwd)"
mkdir -p "$2"
work="$(cd "$2" && pwd)/batch"
runs="${3:-7}"
reference="${4:-${REFERENCE_BIN:-}}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc)

source_disk="$repo/../shared/disks/goldorak_0.sap"
[ -f "$source_disk" ] || source_disk="$repo/examples/demo.sap"

rm -rf "$work"
mkdir -p "$work"

make_collection() { # folder count: hard links under long names
  local folder=$1 count=$2 i
  mkdir -p "$folder"
  for ((i = 0; i < count; i++)); do
    ln "$source_disk" "$folder/a_rather_long_archive_name_number_$i.sap" 2>/dev/null ||
      cp "$source_disk" "$folder/a_rather_long_archive_name_number_$i.sap"
  done
}

clean_images() { find "$1" -maxdepth 1 \( -name '*.fd' -o -name '*.FD' \) -delete; }

# "wall_us cpu_ms" of one run in a folder, images removed first; cpu is user + system of the
# command and every process it waited for.
measure() {
  local folder=$1 start end cpu
  shift
  clean_images "$folder"
  start=$(date +%s%N)
  cpu=$( (cd "$folder" && /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1) |
    awk '{printf "%d", ($1 + $2) * 1000}')
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $cpu"
}

# Whole numbers, never in exponent form: the rows take them into shell arithmetic.
median() { sort -n | awk '{v[NR] = $1} END {printf "%d\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

# Pairs of runs of commands A and B in turn; prints "wall_a wall_b cpu_a cpu_b" (medians, us/ms).
pairs() {
  local folder=$1 count=$2 a=$3 b=$4 i wa=() wb=() ca=() cb=() w c
  measure "$folder" bash -c "$a" >/dev/null # warm-up
  measure "$folder" bash -c "$b" >/dev/null
  for ((i = 0; i < count; i++)); do
    read -r w c < <(measure "$folder" bash -c "$a")
    wa+=("$w") ca+=("$c")
    read -r w c < <(measure "$folder" bash -c "$b")
    wb+=("$w") cb+=("$c")
  done
  echo "$(printf '%s\n' "${wa[@]}" | median) $(printf '%s\n' "${wb[@]}" | median)" \
    "$(printf '%s\n' "${ca[@]}" | median) $(printf '%s\n' "${cb[@]}" | median)"
}

row() { printf '  %-62s %s\n' "$1" "$2"; }

# The peak resident set of the command itself (not of its children): VmHWM until it ends.
peak_kib() {
  local folder=$1 pid last=0 value
  shift
  clean_images "$folder"
  (cd "$folder" && exec "$@") >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    value=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$value" ] && last=$value
    sleep 0.005
  done
  wait "$pid" || true
  echo "$last"
}

# Bytes that the command and all its children sent to the file system's storage (reaped
# children count in the parent's /proc/PID/io): what was dirtied in the page cache, less what
# was deleted or cut before it was written back. Files in a memory file system are not counted,
# as nothing of them reaches a disk; the bytes given to write() (wchar) are printed beside.
written_bytes() {
  local folder=$1
  shift
  clean_images "$folder"
  (cd "$folder" && bash -c '"$@" >/dev/null 2>&1; awk "/^write_bytes/ {w = \$2} /^cancelled_write_bytes/ {c = \$2} /^wchar/ {x = \$2} END {print w - c, x}" /proc/$$/io' _ "$@")
}

ours="'$bin/koveltra' -q ."
ours_one="'$bin/koveltra' -q -j 1 ."
# The fields of a peer's entry: its name, its batch command, its one-job command. The commands
# hold pipes, so the fields are parted by the unit separator.
sep=$'\x1f'
others=()
if [ "${KOVELTRA_BENCH_NO_DSKTRANS:-0}" != 1 ] && command -v dsktrans >/dev/null; then
  others+=("dsktrans${sep}find . -maxdepth 1 -iname '*.sap' -print0 | xargs -0 -P $jobs -I{} dsktrans -itype sap -otype raw {} {}.fd${sep}for a in *.sap; do dsktrans -itype sap -otype raw \"\$a\" \"\$a.fd\"; done")
fi
if [ -n "$reference" ] && [ -x "$reference/koveltra" ]; then
  reference="$(cd "$reference" && pwd)"
  others+=("the reference build${sep}'$reference/koveltra' -q .${sep}'$reference/koveltra' -q -j 1 .")
fi

echo
echo "Batches ($jobs processors, $(basename "$source_disk"), medians of $runs pairs run in turn):"
if [ ${#others[@]} -eq 0 ]; then
  echo "  (no dsktrans and no reference build: give REFERENCE_BIN, a bin folder of another build)"
fi
make_collection "$work/c300" 300
make_collection "$work/c200" 200
make_collection "$work/c1600" 1600

tmp_folder="$work/tmpfs"
mkdir -p "$tmp_folder"
tmpfs=0
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1g tmpfs "$tmp_folder" 2>/dev/null; then
  tmpfs=1
  mkdir -p "$tmp_folder/c300"
  for ((i = 0; i < 300; i++)); do cp "$source_disk" "$tmp_folder/c300/archive number $i.sap"; done
fi

for other in "${others[@]}"; do
  IFS=$sep read -r name theirs theirs_one <<<"$other"
  echo " against $name:"
  read -r wall_a wall_b cpu_a cpu_b < <(pairs "$work/c300" "$runs" "$ours" "$theirs")
  row "processor time, 300 archives (ms, ours / theirs)" \
    "$cpu_a / $cpu_b = $(ratio "$cpu_a" "$cpu_b") (goal below 0.5 of dsktrans)"
  row "wall, 300 archives on the disk, -j$jobs (ms), with the flush" \
    "$((wall_a / 1000)) / $((wall_b / 1000)) = $(ratio "$wall_a" "$wall_b") (goal below 0.5)"
  if [ "$tmpfs" -eq 1 ]; then
    read -r wall_a wall_b cpu_a cpu_b < <(pairs "$tmp_folder/c300" "$runs" "$ours" "$theirs")
    row "wall, the same on a tmpfs (no flush costs anything) (ms)" \
      "$((wall_a / 1000)) / $((wall_b / 1000)) = $(ratio "$wall_a" "$wall_b") (goal below 0.4); processor $(ratio "$cpu_a" "$cpu_b")"
  fi
  read -r wall_a wall_b cpu_a cpu_b < <(pairs "$work/c200" "$(((runs + 2) / 3))" "$ours_one" "$theirs_one")
  row "wall, -j 1, 200 archives (ms)" \
    "$((wall_a / 1000)) / $((wall_b / 1000)) = $(ratio "$wall_a" "$wall_b") (goal below 0.6 of a loop of dsktrans); processor $(ratio "$cpu_a" "$cpu_b")"
  if [[ $name == "the reference build" ]]; then
    read -r ref_bytes ref_given < <(written_bytes "$work/c300" "$reference/koveltra" -q .)
    row "bytes written, 300 archives, reference / the images' bytes" \
      "$(ratio "$ref_bytes" $((300 * 327680))) (given to write(): $(ratio "$ref_given" $((300 * 327680))))"
    ref_200=$(peak_kib "$work/c200" "$reference/koveltra" -q .)
    ref_1600=$(peak_kib "$work/c1600" "$reference/koveltra" -q .)
    row "peak memory of the reference command, 200 / 1,600 archives" "$ref_200 / $ref_1600 KiB"
  fi
done

read -r bytes given < <(written_bytes "$work/c300" "$bin/koveltra" -q .)
row "bytes written, 300 archives / the images' bytes" \
  "$(ratio "$bytes" $((300 * 327680))) (goal at most 1.2; given to write(): $(ratio "$given" $((300 * 327680))))"
peak_200=$(peak_kib "$work/c200" "$bin/koveltra" -q .)
peak_1600=$(peak_kib "$work/c1600" "$bin/koveltra" -q .)
row "peak memory of the command, 200 / 1,600 archives" \
  "$peak_200 / $peak_1600 KiB: +$((peak_1600 - peak_200)) KiB (goal flat within 256 KiB)"

# One disk, the dialogue with standard output on the null device.
one="$work/one"
mkdir -p "$one"
cp "$source_disk" "$one/GAME.sap"
dialogue_a="printf 'GAME\r\n' | '$bin/koveltra' >/dev/null"
for other in "${others[@]}"; do
  IFS=$sep read -r name _ _ <<<"$other"
  if [[ $name == dsktrans ]]; then
    dialogue_b="dsktrans -itype sap -otype raw GAME.sap GAME.sap.fd"
  else
    dialogue_b="printf 'GAME\r\n' | '$reference/koveltra' >/dev/null"
  fi
  loops=20
  read -r wall_a wall_b cpu_a cpu_b < <(pairs "$one" "$runs" \
    "for i in \$(seq $loops); do $dialogue_a; done" "for i in \$(seq $loops); do $dialogue_b; done")
  row "one disk, the dialogue on the null device / $name" \
    "$(awk -v w="$wall_a" -v n=$loops 'BEGIN {printf "%.2f", w / n / 1000}') / $(awk -v w="$wall_b" -v n=$loops 'BEGIN {printf "%.2f", w / n / 1000}') ms = $(ratio "$wall_a" "$wall_b") (goal below 0.8 of dsktrans); processor $(ratio "$cpu_a" "$cpu_b")"
done

[ "$tmpfs" -eq 1 ] && umount "$tmp_folder"
rm -rf "$work"
