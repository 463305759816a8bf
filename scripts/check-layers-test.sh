#!/usr/bin/env bash
# Check the include check itself, on a scratch copy of the tree's sources: the copy passes, then
# each case plants includes on purpose (a file that does not exist is made with them) and the
# check must fail with exactly the lines the case expects, each naming the file, the include and
# the rule. The copy is put back after each case. Prints "ok: CASE" or "FAILED: CASE" a case.
#   bash scripts/check-layers-test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tree"
find . \( -name .git -o -path './build*' -o -path ./out \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | tar -c --null -T - | tar -x -C "$scratch/tree"
cp -r "$scratch/tree" "$scratch/clean"
cp scripts/layers.txt "$scratch/layers.txt"

check() { bash scripts/check-layers.sh "$scratch/tree" "$scratch/layers.txt"; }

failed=0
if check >"$scratch/out"; then
  echo "ok: the tree as it is"
else
  cat "$scratch/out"
  echo "FAILED: the tree as it is"
  failed=1
fi

# NAME | FILE<INCLUDE planted (two separated by "; "; the FILE layers.txt takes the text as a
# line of rules) | each line expected, in the check's order (the files in name order, circles
# and exceptions last), "|" between them.
cases=(
  "an upward include in platform/dos|platform/dos/dos_errors.h<platform/dos/dos_files.h|platform/dos/dos_errors.h includes platform/dos/dos_files.h: in platform/dos/, dos_errors.h (layer 1) includes nothing of a higher layer, and dos_files is on layer 8"
  "an upward include in platform/bios|platform/bios/cp437.cpp<platform/bios/terminal.h|platform/bios/cp437.cpp includes platform/bios/terminal.h: in platform/bios/, cp437 (layer 1) includes nothing of a higher layer, and terminal is on layer 6"
  "an upward include between rooms of services/|services/files/channels.cpp<services/console/key_wait.h|services/files/channels.cpp includes services/console/key_wait.h: in services/, files/ (layer 3) includes nothing of a higher layer, and console/ is on layer 4"
  "an upward include between rooms of the tree|services/base/string_store.cpp<conversion/dump_command.h|services/base/string_store.cpp includes conversion/dump_command.h: in the tree, services/ (layer 2) includes nothing of a higher layer, and conversion/ is on layer 3"
  "the two tools beside each other|tools/sapfs/sap_reader.cpp<tools/command_com/command_line.h|tools/sapfs/sap_reader.cpp includes tools/command_com/command_line.h: in tools/, sapfs/ and command_com/ stand beside each other on layer 2 and include nothing of each other"
  "the collection form including services/|collection/image_names.cpp<services/base/program_stop.h|collection/image_names.cpp includes services/base/program_stop.h: collection/ never includes services/"
  "a room reached through another|layers.txt<never reach collection/ services/child/; platform/host/memory_arenas.cpp<services/child/break_setting.h|collection/collection_run.cpp reaches services/child/ through platform/host/memory_arenas.h -> services/child/break_setting.h: collection/ never reaches services/child/|platform/host/memory_arenas.cpp includes services/child/break_setting.h: in the tree, platform/ (layer 1) includes nothing of a higher layer, and services/ is on layer 2"
  "the collection form including platform/dos|collection/image_names.cpp<platform/dos/dos_files.h|collection/image_names.cpp includes platform/dos/dos_files.h: collection/ never includes platform/dos/"
  "the dialogue's code including platform/host|conversion/dump_command.cpp<platform/host/told_geometry.h|conversion/dump_command.cpp includes platform/host/told_geometry.h: conversion/ never includes platform/host/"
  "the ground including a room above it|platform/ground/whole_write.cpp<platform/host/host_paths.h|platform/ground/whole_write.cpp includes platform/host/host_paths.h: in platform/, ground/ (layer 1) includes nothing of a higher layer, and host/ is on layer 4"
  "services/files including platform/host|services/files/channels.cpp<platform/host/host_paths.h|services/files/channels.cpp includes platform/host/host_paths.h: services/ never includes platform/host/"
  "services/ past the DOS facade|services/files/delete_files.cpp<platform/dos/dos_files.h|services/files/delete_files.cpp includes platform/dos/dos_files.h: services/ never includes platform/dos/"
  "a new file in no layer|platform/dos/dos_clock.cpp<platform/dos/dos_errors.h|platform/dos/dos_clock.cpp: not in any layer of platform/dos/"
  "a new room in no layer|reports/summary.h<collection/report_lines.h|reports/summary.h: not in any layer of the tree"
  "an include of no file of the tree|conversion/dump_command.cpp<conversion/dump_commands.h|conversion/dump_command.cpp includes conversion/dump_commands.h, which is no checked file of the tree"
  "an exception that excuses nothing|layers.txt<never include collection/ platform/bios/ but collection/image_names.cpp|the exception collection/image_names.cpp of \"collection/ never includes platform/bios/\" excuses no include: drop it"
  "a circle inside one layer|platform/dos/dos_errors.h<platform/dos/ascii_case.h; platform/dos/ascii_case.h<platform/dos/dos_errors.h|circle among files: platform/dos/dos_errors -> platform/dos/ascii_case -> platform/dos/dos_errors"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]}
  IFS=';' read -r -a plants <<<"${fields[1]}"
  for plant in "${plants[@]}"; do
    plant=${plant# }
    if [ "${plant%%<*}" = layers.txt ]; then
      printf '%s\n' "${plant#*<}" >>"$scratch/layers.txt"
      continue
    fi
    mkdir -p "$(dirname "$scratch/tree/${plant%%<*}")"
    printf '#include "%s"\n' "${plant#*<}" >>"$scratch/tree/${plant%%<*}"
  done
  printf '%s\n' "${fields[@]:2}" "$((${#fields[@]} - 2)) broken" >"$scratch/expected"
  check >"$scratch/out"
  status=$?
  if [ "$status" -eq 1 ] && diff "$scratch/expected" "$scratch/out" >"$scratch/diff"; then
    echo "ok: $name"
  else
    echo "FAILED: $name (exit $status; expected lines first)"
    cat "$scratch/diff"
    failed=1
  fi
  rm -rf "$scratch/tree"
  cp -r "$scratch/clean" "$scratch/tree"
  cp scripts/layers.txt "$scratch/layers.txt"
done
exit "$failed"
