#!/bin/bash
# The collection form on collections of archives, timed against dsktrans through xargs and
# against a shell loop of the dialogue; medians of runs taken in pairs, one of each in turn.
#   bash bench/collection_bench.sh BIN_DIR WORK_DIR [RUNS]
# The archives are hard links to the real disks of ../shared/disks (else to the bench's own
# GAME.sap and examples/demo.sap) under varied long names; the images are removed between runs.
set -euo pipefail
bin="$(cd "$1" && pwd)"
mkdir -p "$2"
work="$(cd "$2" && pwd)/collection"
runs="${3:-11}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc)

sources=()
for disk in "$repo/../shared/disks/goldorak_0.sap" "$repo/../shared/disks/vscroll_0.sap"; do
  [ -f "$disk" ] && sources+=("$disk")
done
if [ ${#sources[@]} -eq 0 ]; then
  sources=("$(dirname "$work")/GAME.sap" "$repo/examples/demo.sap")
fi

rm -rf "$work"
mkdir -p "$work"

# A collection of N archives under long names, hard links to the sources (no disk space).
make_collection() {
  local folder=$1 count=$2 i name source
  mkdir -p "$folder"
  for ((i = 0; i < count; i++)); do
    source=${sources[$((i % ${#sources[@]}))]}
    case $((i % 4)) in
    0) name="Disk $i - Goldorak (1985).sap" ;;
    1) name="vscroll.side.$i.SAP" ;;
    2) name="été n°$i.sap" ;;
    *) name="a_rather_long_archive_name_number_$i.Sap" ;;
    esac
    ln "$source" "$folder/$name"
  done
}

# Short DOS names, for the shell loop of the dialogue.
make_short_collection() {
  local folder=$1 count=$2 i
  mkdir -p "$folder"
  for ((i = 0; i < count; i++)); do
    ln "${sources[$((i % ${#sources[@]}))]}" "$folder/$(printf 'D%04d.sap' "$i")"
  done
}

clean_images() { find "$1" -maxdepth 1 \( -name '*.fd' -o -name '*.FD' \) -delete; }

now_ns() { date +%s%N; }

# Seconds of one run of a command line in a folder, images removed first.
time_run() {
  local folder=$1 start end
  shift
  clean_images "$folder"
  start=$(now_ns)
  (cd "$folder" && "$@") >/dev/null 2>&1 || true
  end=$(now_ns)
  echo "$(((end - start) / 1000))" # microseconds
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

koveltra_parallel() { "$bin/koveltra" -q -j "$jobs" .; }
koveltra_one() { "$bin/koveltra" -q -j 1 .; }
dsktrans_xargs() {
  find . -maxdepth 1 -iname '*.sap' -print0 |
    xargs -0 -P "$jobs" -I{} dsktrans -itype sap -otype raw {} {}.fd
}
dsktrans_loop() {
  local archive
  for archive in *.sap *.SAP *.Sap; do
    [ -f "$archive" ] && dsktrans -itype sap -otype raw "$archive" "$archive.fd"
  done
}
dialogue_loop() {
  local archive name
  for archive in D*.sap; do
    name=${archive%.sap}
    printf '%s\r\n' "$name" | "$bin/koveltra" >/dev/null
  done
}

# Pairs of runs, A then B; prints "median_a median_b" in microseconds.
pairs() {
  local folder=$1 count=$2 a=$3 b=$4 i times_a=() times_b=()
  time_run "$folder" "$a" >/dev/null # warm-up
  time_run "$folder" "$b" >/dev/null
  for ((i = 0; i < count; i++)); do
    times_a+=("$(time_run "$folder" "$a")")
    times_b+=("$(time_run "$folder" "$b")")
  done
  echo "$(printf '%s\n' "${times_a[@]}" | median) $(printf '%s\n' "${times_b[@]}" | median)"
}

per_archive_ms() { awk -v us="$1" -v n="$2" 'BEGIN {printf "%.2f", us / n / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

peak_kib() {
  local folder=$1
  shift
  clean_images "$folder"
  (cd "$folder" && /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
}

echo
echo "Collections ($jobs processors, ${#sources[@]} source disks, medians of $runs pairs):"
make_collection "$work/c1000" 1000
make_short_collection "$work/short1000" 1000

read -r ours theirs < <(pairs "$work/c1000" "$runs" koveltra_parallel dsktrans_xargs)
# Each image must be the one dsktrans makes of the same archive.
clean_images "$work/c1000"
(cd "$work/c1000" && koveltra_parallel >/dev/null && dsktrans_xargs >/dev/null 2>&1)
mismatches=0
while IFS= read -r -d '' archive; do
  cmp -s "${archive%.*}.fd" "$archive.fd" || mismatches=$((mismatches + 1))
done < <(find "$work/c1000" -maxdepth 1 -iname '*.sap' -print0)
printf '  %-58s %9s ms  %6s ms/archive\n' "koveltra -j$jobs, 1,000 archives" \
  "$((ours / 1000))" "$(per_archive_ms "$ours" 1000)"
printf '  %-58s %9s ms  %6s ms/archive\n' "xargs -P$jobs dsktrans, 1,000 archives" \
  "$((theirs / 1000))" "$(per_archive_ms "$theirs" 1000)"
printf '  %-58s %9s   (images differing from dsktrans: %d)\n' "ratio (goal below 1.0)" \
  "$(ratio "$ours" "$theirs")" "$mismatches"

read -r one loop < <(pairs "$work/short1000" "$(((runs + 2) / 3))" koveltra_one dialogue_loop)
printf '  %-58s %9s ms  %6s ms/archive\n' "koveltra -j 1, 1,000 archives" "$((one / 1000))" \
  "$(per_archive_ms "$one" 1000)"
printf '  %-58s %9s ms  %6s ms/archive\n' "shell loop of the dialogue, 1,000 archives" \
  "$((loop / 1000))" "$(per_archive_ms "$loop" 1000)"
printf '  %-58s %9s\n' "ratio" "$(ratio "$one" "$loop")"

for count in 100 1000 5000; do
  folder="$work/c$count"
  [ -d "$folder" ] || make_collection "$folder" "$count"
  scale_runs=$runs
  [ "$count" -ge 5000 ] && scale_runs=$(((runs + 3) / 4))
  read -r ours theirs < <(pairs "$folder" "$scale_runs" koveltra_parallel dsktrans_xargs)
  printf '  %-58s %6s ms/archive (dsktrans %s)\n' "koveltra -j$jobs, time per archive at $count" \
    "$(per_archive_ms "$ours" "$count")" "$(per_archive_ms "$theirs" "$count")"
done

printf '  %-58s %9s KiB\n' "peak memory of one process, koveltra -j$jobs (1,000)" \
  "$(peak_kib "$work/c1000" koveltra_parallel)"
printf '  %-58s %9s KiB\n' "peak memory of one process, koveltra -j 1 (1,000)" \
  "$(peak_kib "$work/c1000" koveltra_one)"
printf '  %-58s %9s KiB\n' "peak memory of one process, xargs dsktrans (1,000)" \
  "$(peak_kib "$work/c1000" dsktrans_xargs)"

# What the collection run makes the disk take: ru_oublock of the whole process tree (512-byte blocks,
# charged as pages are dirtied, so files deleted before their writeback count too), read by
# /usr/bin/time before and after the run, against the images' own bytes. A memory file system
# (the working folders' place) is charged nothing.
written_bytes() {
  local folder=$1
  shift
  clean_images "$folder"
  sync -f "$folder"
  (cd "$folder" && /usr/bin/time -f 'blocks %O' "$@" 2>&1 >/dev/null | awk '/^blocks /{print $2 * 512}')
}
image_bytes=$((1000 * 327680))
ours_written=$(written_bytes "$work/c1000" "$bin/koveltra" -q -j "$jobs" .)
theirs_written=$(written_bytes "$work/c1000" bash -c \
  "find . -maxdepth 1 -iname '*.sap' -print0 | xargs -0 -P $jobs -I{} dsktrans -itype sap -otype raw {} {}.fd")
printf '  %-58s %9s MB  %5s x the images (goal at most 1.2)\n' \
  "written to the disk, koveltra -j$jobs, 1,000 archives" "$((ours_written / 1000000))" \
  "$(ratio "$ours_written" "$image_bytes")"
printf '  %-58s %9s MB  %5s x the images\n' "written to the disk, xargs dsktrans, 1,000 archives" \
  "$((theirs_written / 1000000))" "$(ratio "$theirs_written" "$image_bytes")"

read -r one loop < <(pairs "$work/c1000" "$(((runs + 2) / 3))" koveltra_one dsktrans_loop)
printf '  %-58s %9s ms against %s ms: %s\n' "on the disk: koveltra -j 1 / shell loop of dsktrans" \
  "$((one / 1000))" "$((loop / 1000))" "$(ratio "$one" "$loop")"

# The flush before each rename is the disk's work, which dsktrans does not do: the same pair on
# a tmpfs, where a flush costs nothing, shows the conversions alone.
tmp_folder="$work/tmpfs"
mkdir -p "$tmp_folder"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1g tmpfs "$tmp_folder" 2>/dev/null; then
  mkdir -p "$tmp_folder/c1000"
  for ((i = 0; i < 1000; i++)); do
    cp "${sources[$((i % ${#sources[@]}))]}" "$tmp_folder/c1000/archive number $i.sap"
  done
  read -r ours theirs < <(pairs "$tmp_folder/c1000" "$runs" koveltra_parallel dsktrans_xargs)
  printf '  %-58s %9s ms against %s ms: %s\n' "on a tmpfs: koveltra -j$jobs / xargs dsktrans" \
    "$((ours / 1000))" "$((theirs / 1000))" "$(ratio "$ours" "$theirs")"
  read -r one loop < <(pairs "$tmp_folder/c1000" "$(((runs + 2) / 3))" koveltra_one dsktrans_loop)
  printf '  %-58s %9s ms against %s ms: %s\n' "on a tmpfs: koveltra -j 1 / shell loop of dsktrans" \
    "$((one / 1000))" "$((loop / 1000))" "$(ratio "$one" "$loop")"
  umount "$tmp_folder"
fi
rm -rf "$work"
