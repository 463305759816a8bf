#!/usr/bin/env bash
# Check the includes of the sources against the layers and room rules of a rules file: a line for
# each include that breaks one, naming the file, the include and the rule; a line for each file
# that no layer holds, and for each circle among files (a header and its source taken as one).
# Exits non-zero when any is found.
#   bash scripts/check-layers.sh [TREE [RULES]]
# TREE is the repository by default, RULES scripts/layers.txt beside this script.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-$here/..}
rules=${2:-$here/layers.txt}
cd "$tree" || exit 2
[ -f "$rules" ] || {
  echo "no rules file $rules"
  exit 2
}

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find . \( -name .git -o -path './build*' -o -path ./out \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | LC_ALL=C sort >"$list"

awk -f "$here/check-layers.awk" "$rules" "$list"
