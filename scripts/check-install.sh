#!/usr/bin/env bash
# Check the program as it is installed: cmake --install into a temporary prefix, and the Debian
# package from CPack, extracted. Each converts the demonstration archive in a folder that holds
# nothing else, answers --help and --version, and carries a man page that man reads without a
# warning.
#   bash scripts/check-install.sh BUILD_DIR [CMAKE_OPTION...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [CMAKE_OPTION...]" >&2
  exit 2
fi
build=$(realpath -m "$1")
shift
cd "$(dirname "$0")/.."
jobs=${KOVELTRA_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# The installed converter, started as `echo demo | PROGRAM` in a folder holding only demo.sap:
# the image must be the one that ships, no dump left, exit code 0.
converts_demo() {
  local program=$1 folder
  folder=$(mktemp -d "$work/run.XXXXXX")
  cp examples/demo.sap "$folder/"
  (cd "$folder" && echo demo | "$program" >log.txt) || return 1
  cmp -s "$folder/demo.fd" examples/demo.fd || return 1
  [ ! -e "$folder/demo.tmp" ] || return 1
  [ "$(ls "$folder" | tr '\n' ' ')" = "demo.fd demo.sap log.txt " ]
}

answers_options() {
  local program=$1 tool=$2
  "$program" --help | grep -q '^Usage: koveltra' || return 1
  "$program" -h | grep -q '^Usage: koveltra' || return 1
  [ "$("$program" --version)" = "koveltra $version" ] || return 1
  [ "$("$program" -V)" = "koveltra $version" ] || return 1
  "$tool" --help | grep -q '^Usage: sapfs --dump'
}

# man reads the page without a warning of groff's.
man_page_is_clean() {
  local page=$1 warnings
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || return 1
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}

has_files() {
  local root=$1 file
  shift
  for file in "$@"; do
    [ -e "$root/$file" ] || { echo "missing: $file"; return 1; }
  done
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "$jobs" --target koveltra command_com sapfs >/dev/null
version=$(sed -n 's/^project(koveltra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

echo "-- cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=(bin/koveltra lib/koveltra/koveltra lib/koveltra/COMMAND.COM lib/koveltra/sapfs.exe
  share/man/man1/koveltra.1 share/doc/koveltra/README.md share/doc/koveltra/docs/DESIGN.md)
check "installed files" has_files "$prefix" "${installed[@]}"
check "bin/koveltra converts demo.sap in a folder of its own" converts_demo "$prefix/bin/koveltra"
check "--help, --version, sapfs.exe --help" \
  answers_options "$prefix/bin/koveltra" "$prefix/lib/koveltra/sapfs.exe"
# Another link to the link, and a launcher script: drive Z: is still the programs' folder.
mkdir -p "$work/elsewhere"
ln -s "$prefix/bin/koveltra" "$work/elsewhere/koveltra"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$prefix/lib/koveltra/koveltra" >"$work/elsewhere/launcher"
chmod +x "$work/elsewhere/launcher"
check "a link to bin/koveltra converts" converts_demo "$work/elsewhere/koveltra"
check "a launcher script converts" converts_demo "$work/elsewhere/launcher"
check "man -l reads the page without warnings" man_page_is_clean "$prefix/share/man/man1/koveltra.1"

echo "-- the Debian package"
rm -f "$build"/koveltra_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$build"/koveltra_*.deb)
echo "$(basename "$package")"
extracted="$work/package"
dpkg-deb -x "$package" "$extracted"
check "packaged files" has_files "$extracted/usr" "${installed[@]}"
check "it depends on the C library" \
  bash -c "dpkg-deb -f '$package' Depends | grep -q '^libc6 (>= '"
if command -v apt-get >/dev/null; then
  check "apt-get can install it (simulated)" \
    bash -c "apt-get install -s '$package' >/dev/null 2>&1"
fi
check "usr/bin/koveltra converts demo.sap in a folder of its own" \
  converts_demo "$extracted/usr/bin/koveltra"
check "--help, --version, sapfs.exe --help of the package" \
  answers_options "$extracted/usr/bin/koveltra" "$extracted/usr/lib/koveltra/sapfs.exe"
check "man -l reads the packaged page without warnings" \
  man_page_is_clean "$extracted/usr/share/man/man1/koveltra.1"

if [ "$failures" -ne 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
echo "all install checks passed"
