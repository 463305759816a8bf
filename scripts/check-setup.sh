#!/usr/bin/env bash
# Check scripts/setup-debian.sh as a user who is not root and as root, with sudo and without,
# with every package present and with one missing. dpkg-query, apt-get and sudo are stand-ins
# that record how they were called, so nothing is installed; the last case runs the machine's
# own dpkg-query, where every package must be present (run this after the set-up). Each case
# runs as the user it names: run as root, the user's cases run as nobody; run as another user,
# the user's cases run as that user and root's through sudo when it needs no password, else
# they are skipped, each with a "skipped: " line.
#   bash scripts/check-setup.sh
set -uo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
cp scripts/setup-debian.sh "$work/setup-debian.sh"
chmod 644 "$work/setup-debian.sh"

# How each kind of case is run, or why it cannot be.
as_user=() as_root=() no_user="" no_root=""
if [ "$(id -u)" -eq 0 ]; then
  if command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
    as_user=(runuser -u nobody --)
  else
    no_user="no runuser or no user nobody to run it as"
  fi
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  no_root="this runs as $(id -un), not as root, and sudo wants a password or is not there"
fi

# tools/ holds what the script may run: the system's id, sed, grep, env and true, and the
# stand-ins. dpkg-query reports every package installed but the one in $MISSING; apt-get and
# sudo write their arguments to $CALLS. sudo/ holds sudo alone, so a PATH without it has no sudo
# at all. The stand-in sudo refuses -n, as a sudo that wants a password does, when $SUDO_REFUSES
# is set; asked without -n, it only records the call, which no case wants.
mkdir -p "$work/tools" "$work/sudo"
for tool in id sed grep env true; do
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
cat >"$work/sudo/sudo" <<'STAND_IN'
#!/bin/bash
echo "sudo $*" >>"$CALLS"
if [ "$1" = -n ] && [ -n "${SUDO_REFUSES:-}" ]; then
  echo "sudo: a password is required" >&2
  exit 1
fi
STAND_IN
chmod 755 "$work/tools/dpkg-query" "$work/tools/apt-get" "$work/sudo/sudo"
with_sudo="$work/sudo:$work/tools"
without_sudo="$work/tools"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# One case: who runs it, its PATH, the package missing ("" for none), whether sudo refuses, the
# exit code wanted, the calls wanted (one per line), and the text of the one line it must say
# ("" when it must say nothing). None may wait: a case still running after 30 s fails.
check_case() {
  local what=$1 who=$2 path=$3 missing=$4 refuses=$5 want_status=$6 want_calls=$7 want_line=$8
  local runner=() status calls output
  if [ "$who" = user ]; then
    [ -z "$no_user" ] || { echo "skipped: $what ($no_user)"; return; }
    runner=("${as_user[@]}")
  else
    [ -z "$no_root" ] || { echo "skipped: $what ($no_root)"; return; }
    runner=("${as_root[@]}")
  fi
  : >"$work/calls"
  chmod 666 "$work/calls"
  output=$(timeout 30 "${runner[@]}" /usr/bin/env -i PATH="$path" MISSING="$missing" \
    SUDO_REFUSES="$refuses" CALLS="$work/calls" /bin/bash "$work/setup-debian.sh" --tests \
    2>&1 </dev/null)
  status=$?
  calls=$(cat "$work/calls")
  if [ "$status" -ne "$want_status" ] || [ "$calls" != "$want_calls" ]; then
    fail "$what: exit $status (wanted $want_status), calls [$calls] (wanted [$want_calls]) $output"
  elif [ -z "$want_line" ] && [ -n "$output" ]; then
    fail "$what: said $output"
  elif [ -n "$want_line" ] && { [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ] ||
    [[ $output != *"$want_line"* ]]; }; then
    fail "$what: one line that says $want_line, not: $output"
  else
    echo "ok: $what"
  fi
}

apt_env="env DEBIAN_FRONTEND=noninteractive apt-get"
run_as_root="as root, run: apt-get update && apt-get install -y strace"
check_case "a user without sudo, every package present: nothing runs" user "$without_sudo" "" "" 0 \
  "" ""
check_case "a user with sudo, every package present: nothing runs" user "$with_sudo" "" "" 0 "" ""
check_case "root, every package present: nothing runs" root "$with_sudo" "" "" 0 "" ""
check_case "a user with sudo, strace missing: sudo -n apt-get installs it alone" user \
  "$with_sudo" strace "" 0 "sudo -n true
sudo -n $apt_env update -qq
sudo -n $apt_env install -y -qq strace" ""
check_case "a user whom sudo refuses without a prompt, strace missing: exit 1, what to run" user \
  "$with_sudo" strace yes 1 "sudo -n true" "$run_as_root"
check_case "root with sudo there, strace missing: apt-get without sudo" root "$with_sudo" strace \
  "" 0 "apt-get update -qq
apt-get install -y -qq strace" ""
check_case "a user without sudo, strace missing: exit 1, what to run" user "$without_sudo" strace \
  "" 1 "" "$run_as_root"

# The machine's own dpkg-query, as a user: every package is present. apt-get is still the
# stand-in, so a missing package shows as a call rather than being installed.
what="a user, the machine's own packages: exit 0, nothing said"
if [ -n "$no_user" ]; then
  echo "skipped: $what ($no_user)"
else
  rm "$work/tools/dpkg-query"
  : >"$work/calls"
  output=$(timeout 30 "${as_user[@]}" /usr/bin/env -i PATH="$without_sudo:/usr/bin:/bin" \
    CALLS="$work/calls" /bin/bash "$work/setup-debian.sh" --tests 2>&1 </dev/null)
  status=$?
  if [ "$status" -eq 0 ] && [ -z "$output" ] && [ ! -s "$work/calls" ]; then
    echo "ok: $what"
  else
    fail "$what: exit $status: $output"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures set-up checks failed"
  exit 1
fi
echo "all set-up checks passed"
