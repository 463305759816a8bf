#!/usr/bin/env bash
# Install what building KOVELTRA needs on Debian (12 or later), and with --tests what the test
# script needs as well. Works in a root shell without sudo and for a user with sudo.
#   bash scripts/setup-debian.sh [--tests]
set -euo pipefail
packages=(g++ cmake ninja-build)
case "${1:-}" in
  "") ;;
  --tests)
    # The suites, the sanitizer and fuzz builds, and the install check (man page, package).
    packages+=(clang clang-format libclang-rt-dev pkg-config libgtest-dev libgmock-dev
      libvterm-dev locales man-db groff-base dpkg-dev)
    ;;
  *)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${packages[@]}" >/dev/null
