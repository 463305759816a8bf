#!/usr/bin/env bash
# Check the program as it is installed: cmake --install into a temporary prefix, and the Debian
# package from CPack, extracted. Each converts the demonstration archive in a folder that holds
# nothing else, answers --help and --version, and carries a man page that man reads without a
# warning. The package passes lintian (when it is installed) with no error or warning, depends
# on nothing, is made again the same byte for byte, and its programs are static, hardened and
# stripped, and open no file of the C library's when they run on a Latin-1 terminal (when strace
# is installed). A check that cannot run says "skipped: ".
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

# Each variable set in bold in the page's ENVIRONMENT section heads an entry of its own in what
# man shows (a tag at the entry indent), never folded into another's paragraph by a lost .TP.
environment_entries_apart() {
  local page=$1 names shown missing=0 name
  names=$(zcat -f "$page" | awk '/^\.SH /{inside = ($2 == "ENVIRONMENT")} inside && /^\.BR? /' |
    grep -oE '\b[A-Z][A-Z0-9]*(_[A-Z0-9]+)*\b' | awk 'length($0) >= 4' | sort -u)
  [ -n "$names" ] || { echo "no variable found in the ENVIRONMENT section"; return 1; }
  shown=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | sed 's/\x08.//g' |
    awk '/^[A-Z]/{inside = ($1 == "ENVIRONMENT"); next} inside && /^       [^ ]/')
  for name in $names; do
    if ! grep -qE "^       (.*[ ,])?$name([ ,]|\$)" <<<"$shown"; then
      echo "$name is not an entry of its own in ENVIRONMENT"
      missing=1
    fi
  done
  return $missing
}

# The packaged programs are static: no program interpreter, no shared library asked for.
is_static() {
  local program=$1
  if readelf -lW "$program" | grep -q 'INTERP'; then
    echo "$program asks for a program interpreter"
    return 1
  fi
  if readelf -dW "$program" | grep -q '(NEEDED)'; then
    echo "$program asks for shared libraries"
    return 1
  fi
}

# A whole conversion on a terminal (script's pseudo-terminal) whose locale is Latin-1, one that
# the machine has not got, traced with every child: the banner comes in Latin-1 (é is E9h), the
# image is the one that ships, and no file of the C library's (character set modules, locales,
# shared libraries) is opened or looked for.
loads_nothing_on_latin1() {
  local program=$1 folder opened
  folder=$(mktemp -d "$work/run.XXXXXX")
  cp examples/demo.sap "$folder/"
  # The keys wait until the converter has asked for the cursor (250 ms) and is at the prompt.
  (cd "$folder" && { sleep 1; printf 'demo\r'; sleep 2; printf 'x'; sleep 1; } |
    LC_ALL=fr_FR.ISO-8859-1 timeout 30 script -qec \
      "strace -f -o '$folder/trace' -e trace=%file,%process '$program'" "$folder/screen" \
      >/dev/null 2>&1) || { echo "the traced run failed"; return 1; }
  grep -aq $'Cr\xe9ation' "$folder/screen" || { echo "no Latin-1 é on the screen"; return 1; }
  cmp -s "$folder/demo.fd" examples/demo.fd || { echo "not the demonstration image"; return 1; }
  opened=$(grep -E 'gconv|/locale|locale-archive|\.so[".]|ld\.so' "$folder/trace") || true
  [ -z "$opened" ] || { echo "$opened"; return 1; }
}

# Hardened as Debian builds: read-only after relocation with every symbol bound at the start
# (RELRO and BIND_NOW), and, for the programs' compile lines, a stack protector, format strings
# checked and the C library's fortified calls (unless the compiler fortifies by itself).
is_hardened() {
  local program=$1
  readelf -lW "$program" | grep -q 'GNU_RELRO' || { echo "$program: no RELRO"; return 1; }
  readelf -dW "$program" | grep -q 'BIND_NOW' || { echo "$program: no BIND_NOW"; return 1; }
}
compile_lines_are_hardened() {
  local flags=(-fstack-protector-strong -Werror=format-security) flag lines
  lines=$(grep '"command"' "$build/compile_commands.json" | grep -E '/(conversion|tools)/')
  echo | c++ -O2 -dM -E - | grep -q ' _FORTIFY_SOURCE ' || flags+=(-D_FORTIFY_SOURCE=)
  for flag in "${flags[@]}"; do
    if printf '%s\n' "$lines" | grep -vq -e "$flag"; then
      echo "a compile line without $flag"
      return 1
    fi
  done
}

# Stripped as Debian strips: no symbol table, no debugging information, no compiler comment.
is_stripped() {
  local program=$1 sections
  sections=$(readelf -SW "$program" | grep -oE '\.(symtab|debug_[a-z]+|comment)\b' | sort -u)
  [ -z "$sections" ] || { echo "$program has" $sections; return 1; }
}

# A second package from the same build, made later, is the same bytes; every file in it has
# the date of the last commit (where this is a git checkout).
package_is_reproducible() {
  local first="$work/first.deb" epoch stamp
  cp "$package" "$first"
  sleep 1
  (cd "$build" && cpack -G DEB >/dev/null 2>&1) || return 1
  cmp "$first" "$package" || return 1
  epoch=$(git log -1 --format=%ct 2>/dev/null) || return 0
  stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  if dpkg-deb --fsys-tarfile "$package" | TZ=UTC tar -tv --full-time | grep -vqF " $stamp "; then
    echo "a file not dated $stamp, the last commit's date"
    return 1
  fi
}

# A package made under a umask that keeps folders private still has folders that every user
# can read (the files' modes are set by the install).
folders_are_public() {
  local modes
  (cd "$build" && umask 077 && cpack -G DEB >/dev/null 2>&1) || return 1
  modes=$(dpkg-deb -c "$package" | grep '^d' | grep -v '^drwxr-xr-x') || true
  [ -z "$modes" ] || { echo "$modes"; return 1; }
}

has_files() {
  local root=$1 file
  shift
  for file in "$@"; do
    [ -e "$root/$file" ] || { echo "missing: $file"; return 1; }
  done
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "$jobs" --target koveltra command_com sapfs koveltra_compressed_docs \
  >/dev/null
version=$(sed -n 's/^project(koveltra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

echo "-- cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=(bin/koveltra lib/koveltra/koveltra lib/koveltra/COMMAND.COM lib/koveltra/sapfs.exe
  share/man/man1/koveltra.1.gz share/doc/koveltra/README.md share/doc/koveltra/copyright
  share/doc/koveltra/changelog.gz)
check "installed files" has_files "$prefix" "${installed[@]}"
for program in koveltra COMMAND.COM sapfs.exe; do
  check "cmake --install strips lib/koveltra/$program" is_stripped "$prefix/lib/koveltra/$program"
done
check "only the user documentation in share/doc/koveltra" \
  bash -c "[ \"\$(ls '$prefix/share/doc/koveltra' | tr '\n' ' ')\" = 'README.md changelog.gz copyright ' ]"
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
check "man -l reads the page without warnings" man_page_is_clean "$prefix/share/man/man1/koveltra.1.gz"
check "man -l shows each environment variable in an entry of its own" \
  environment_entries_apart "$prefix/share/man/man1/koveltra.1.gz"

echo "-- the Debian package"
rm -f "$build"/koveltra_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$build"/koveltra_*.deb)
echo "$(basename "$package")"
extracted="$work/package"
dpkg-deb -x "$package" "$extracted"
check "packaged files" has_files "$extracted/usr" "${installed[@]}"
check "it depends on nothing" bash -c "[ -z \"\$(dpkg-deb -f '$package' Depends)\" ]"
check "the changelog's last entry is this version" \
  bash -c "gzip -dc '$extracted/usr/share/doc/koveltra/changelog.gz' | head -1 |
    grep -q '^koveltra ($version) '"
if command -v lintian >/dev/null; then
  check "lintian: no error, no warning" bash -c "lintian --fail-on error,warning '$package' 2>&1 |
    grep -v '^running with root privileges' | { ! grep .; }"
else
  echo "skipped: lintian (not installed)"
fi
for program in koveltra COMMAND.COM sapfs.exe; do
  check "usr/lib/koveltra/$program is static" is_static "$extracted/usr/lib/koveltra/$program"
  check "usr/lib/koveltra/$program is hardened (RELRO, BIND_NOW)" \
    is_hardened "$extracted/usr/lib/koveltra/$program"
  check "usr/lib/koveltra/$program is stripped" is_stripped "$extracted/usr/lib/koveltra/$program"
done
check "the compile lines carry the hardening flags" compile_lines_are_hardened
check "the copyright names the C and C++ libraries linked in" \
  grep -q 'GCC-Runtime-Library-3.1' "$extracted/usr/share/doc/koveltra/copyright"
check "the same build makes the same package, dated by the last commit" package_is_reproducible
check "made under umask 077, its folders are rwxr-xr-x" folders_are_public
if command -v strace >/dev/null && command -v script >/dev/null; then
  check "on a Latin-1 terminal the package opens nothing of the C library" \
    loads_nothing_on_latin1 "$extracted/usr/bin/koveltra"
else
  echo "skipped: the traced Latin-1 run (no strace or no script)"
fi
if command -v apt-get >/dev/null; then
  check "apt-get can install it (simulated)" \
    bash -c "apt-get install -s '$package' >/dev/null 2>&1"
fi
check "usr/bin/koveltra converts demo.sap in a folder of its own" \
  converts_demo "$extracted/usr/bin/koveltra"
check "--help, --version, sapfs.exe --help of the package" \
  answers_options "$extracted/usr/bin/koveltra" "$extracted/usr/lib/koveltra/sapfs.exe"
check "man -l reads the packaged page without warnings" \
  man_page_is_clean "$extracted/usr/share/man/man1/koveltra.1.gz"

if [ "$failures" -ne 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
echo "all install checks passed"
