#!/usr/bin/env bash
# Installs the Debian packages that the WebAssembly build, the package's
# tests and the page's browser test need. As root it runs apt-get for
# whatever is missing; otherwise it says what to install.
set -euo pipefail

packages=(
  emscripten                # the toolchain (with Node.js, which it runs on)
  dpkg-dev unicode-data     # RE2's source package and its generated tables
  libre2-dev libdouble-conversion-dev  # the versions whose sources are built
  python3                   # the native side of the identity tests
  chromium                  # the page's test
)
command -v npm > /dev/null || packages+=(npm)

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
