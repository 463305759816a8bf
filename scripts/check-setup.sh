#!/usr/bin/env bash
# Check scripts/setup-debian.sh as a user who is not root (nobody, when this runs as root) and as
# root, with sudo and without, with every package present and with one missing. dpkg-query,
# apt-get and sudo are stand-ins that record how they were called, so nothing is installed; the
# last case runs the machine's own dpkg-query, where every package must be present (run this
# after the set-up).
#   bash scripts/check-setup.sh
set -uo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cp scripts/setup-debian.sh "$work/setup-debian.sh"
chmod 644 "$work/setup-debian.sh"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(runuser -u nobody --)
fi

# tools/ holds what the script may run: the system's id, sed, grep and env, and the stand-ins.
# dpkg-query reports every package installed but the one in $MISSING; apt-get and sudo write
# their arguments to $CALLS. sudo/ holds sudo alone, so a PATH without it has no sudo at all.
mkdir -p "$work/tools" "$work/sudo"
for tool in id sed grep env; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done
cat >"$work/tools/dpkg-query" <<'STAND_IN'
#!/bin/bash
shift 2
for package in "$@"; do
  [ "$package" = "${MISSING:-}" ] || echo "$package ii "
done
STAND_IN
printf '#!/bin/bash\necho "apt-get $*" >>"$CALLS"\n' >"$work/tools/apt-get"
printf '#!/bin/bash\necho "sudo $*" >>"$CALLS"\n' >"$work/sudo/sudo"
chmod 755 "$work/tools/dpkg-query" "$work/tools/apt-get" "$work/sudo/sudo"
with_sudo="$work/sudo:$work/tools"
without_sudo="$work/tools"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# One case: who runs it, its PATH, the package missing ("" for none), the exit code wanted, and
# the calls wanted, one per line.
check_case() {
  local what=$1 who=$2 path=$3 missing=$4 want_status=$5 want_calls=$6 runner=() status calls
  : >"$work/calls"
  chmod 666 "$work/calls"
  [ "$who" = user ] && runner=("${as_user[@]}")
  output=$("${runner[@]}" /usr/bin/env -i PATH="$path" MISSING="$missing" CALLS="$work/calls" \
    /bin/bash "$work/setup-debian.sh" --tests 2>&1)
  status=$?
  calls=$(cat "$work/calls")
  if [ "$status" -eq "$want_status" ] && [ "$calls" = "$want_calls" ]; then
    echo "ok: $what"
  else
    fail "$what: exit $status (wanted $want_status), calls [$calls] (wanted [$want_calls]) $output"
  fi
}

apt_env="env DEBIAN_FRONTEND=noninteractive apt-get"
check_case "a user without sudo, every package present: nothing runs" user "$without_sudo" "" 0 ""
check_case "a user with sudo, every package present: nothing runs" user "$with_sudo" "" 0 ""
check_case "root, every package present: nothing runs" root "$with_sudo" "" 0 ""
check_case "a user with sudo, strace missing: sudo apt-get installs it alone" user "$with_sudo" \
  strace 0 "sudo $apt_env update -qq
sudo $apt_env install -y -qq strace"
check_case "root with sudo there, strace missing: apt-get without sudo" root "$with_sudo" strace 0 \
  "apt-get update -qq
apt-get install -y -qq strace"
check_case "a user without sudo, strace missing: exit 1" user "$without_sudo" strace 1 ""
if [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ] ||
  [[ $output != *"apt-get install -y strace"* ]]; then
  fail "one line that says what to run, not: $output"
fi

# The machine's own dpkg-query, as a user: every package is present. apt-get is still the
# stand-in, so a missing package shows as a call rather than being installed.
rm "$work/tools/dpkg-query"
: >"$work/calls"
output=$("${as_user[@]}" /usr/bin/env -i PATH="$without_sudo:/usr/bin:/bin" CALLS="$work/calls" \
  /bin/bash "$work/setup-debian.sh" --tests 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ -z "$output" ] && [ ! -s "$work/calls" ]; then
  echo "ok: a user, the machine's own packages: exit 0, nothing said"
else
  fail "a user, the machine's own packages: exit $status: $output"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures set-up checks failed"
  exit 1
fi
echo "all set-up checks passed"
