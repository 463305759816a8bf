#!/usr/bin/env bash
# Install what building KOVELTRA needs on Debian (12 or later) or Ubuntu (22.04 or later), and
# with --tests what the test script needs as well. Only the packages that are missing are
# installed: with none missing it does nothing, as any user. Missing ones are installed with
# apt-get, directly as root and otherwise through sudo when it runs without asking for a password;
# when it cannot, it says in one line what to run as root, and exits 1.
#   bash scripts/setup-debian.sh [--tests]
set -euo pipefail
packages=(g++ cmake ninja-build)
case "${1:-}" in
  "") ;;
  --tests)
    # The suites (locales holds the C library's list of supported locales that a test reads),
    # the sanitizer and fuzz builds, and the install check (man page, package, lintian, the
    # trace of a run).
    packages+=(clang clang-format libclang-rt-dev pkg-config libgtest-dev libgmock-dev
      libvterm-dev locales man-db groff-base dpkg-dev lintian strace)
    ;;
  *)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac

# dpkg-query names each installed package with the status "ii"; it says nothing of a package
# it does not know.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/^\([^ ]*\) ii *$/\1/p') || true
missing=()
for package in "${packages[@]}"; do
  grep -qxF -- "$package" <<<"$installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo is asked never to prompt (-n): a user whom it refuses, or asks for a password, is told
  # what to run rather than left at a prompt, which a script or a pipeline cannot answer.
  if ! command -v sudo >/dev/null; then
    echo "$0: missing ${missing[*]}; as root, run: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  if ! sudo -n true 2>/dev/null; then
    echo "$0: missing ${missing[*]}; sudo wants a password or refuses; as root, run: apt-get update && apt-get install -y ${missing[*]} (or the same with sudo before each apt-get)" >&2
    exit 1
  fi
  as_root=(sudo -n)
fi
# sudo clears the environment, so the front end is set on the command itself.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
