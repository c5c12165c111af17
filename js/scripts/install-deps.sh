#!/usr/bin/env bash
# Installs the Debian packages that the WebAssembly build, the package's
# tests and the page's browser test need, with the project's installer.
set -euo pipefail

packages=(
  emscripten                # the toolchain (with Node.js, which it runs on)
  dpkg-dev unicode-data     # RE2's source package and its generated tables
  libre2-dev libdouble-conversion-dev  # the versions whose sources are built
  python3                   # the native side of the identity tests
  chromium                  # the page's test
)
command -v npm > /dev/null || packages+=(npm)

exec "$(dirname "$0")/../../scripts/install-deps.sh" "${packages[@]}"
