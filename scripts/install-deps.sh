#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, or the ones
# named as arguments. As root it runs apt-get for whatever is missing;
# otherwise it says what to install.
#
# usage: scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=("$@")
if [[ ${#packages[@]} -eq 0 ]]; then
  packages=(
    cmake make g++ clang pkg-config
    libre2-dev libdouble-conversion-dev libgtest-dev libgmock-dev libbenchmark-dev
    libclang-rt-14-dev
    python3 python3-pytest
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
