#!/usr/bin/env bash
# Installs the Debian packages a task needs: "run" what building the library
# and the tool needs, "test" that and what the tests, sanitizer builds,
# benchmarks and the Python package's wheel need (prometheus: the real
# server that the tests of explain start on a port of their own, whatever
# the package's own service does); or the packages named.
# As root it runs apt-get for whatever is missing; otherwise it says what to
# install.
#
# usage: scripts/install-deps.sh run|test|PACKAGE...
set -euo pipefail

run_packages=(
  cmake make g++ pkg-config
  libre2-dev libdouble-conversion-dev libyaml-dev libsimdjson-dev libcurl4-openssl-dev
)
test_packages=(
  "${run_packages[@]}"
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-pytest-timeout python3-venv python3-pip python3-setuptools
  python3-wheel
  prometheus
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  "") echo "usage: $0 run|test|PACKAGE..." >&2; exit 2 ;;
  *) packages=("$@") ;;
esac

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

# apt-get writes to stderr: the caller's stdout may be a result (./dev run).
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}" >&2; then
  apt-get update >&2
  apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
