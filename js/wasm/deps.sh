#!/usr/bin/env bash
# Builds the library's dependencies, RE2 and double-conversion, for
# WebAssembly, from the Debian source packages of the very versions the
# native build links, so that both targets run the same code.
#
# Each package is built once per (version, toolchain, this recipe) into
#   CACHE/<package>-<version>-<key>/     headers, static library, package files
# and kept there: a later run, or another checkout, finds it and builds
# nothing. The sources come through apt-get source with a private source
# list and private state, so the system's apt set-up is untouched; the
# mirror is the one this machine installs the package from.
#
# Writes OUT, a CMake initial-cache script that points the WebAssembly
# configure at the packages.
#
# usage: js/wasm/deps.sh CACHE OUT
set -euo pipefail
shopt -s inherit_errexit

cache=${1:?usage: $0 CACHE OUT}
out=${2:?usage: $0 CACHE OUT}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# What changes the built code: the compiler and this recipe, with the
# headers it puts in front of a package's own.
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(emcc -dumpversion)
recipe=$(cat "$0" "$here/re2/util/logging.h" "$here/double-conversion-ascii-tolower.patch" |
  sha256sum | cut -c1-8)
jobs=${JOBS:-$(nproc)}

# The source package and version behind an installed binary package.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"
}

# Fetches and unpacks source package $1 at version $2 into directory $3,
# from the archive that serves binary package $4 as installed.
fetch_source() {
  local src=$1 version=$2 dest=$3 binary=$4
  local apt=$dest/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  local installed origin
  installed=$(dpkg-query -W -f='${Version}' "$binary")
  origin=$(apt-cache madison "$binary" |
    awk -F ' [|] ' -v v="$installed" '{ gsub(/ /, "", $2) } $2 == v && $3 ~ / Packages$/ {print $3; exit}')
  if [[ -z $origin ]]; then
    echo "deps: no archive serves $binary $installed; upgrade it first" >&2
    return 1
  fi
  local uri=${origin%% *} dist=${origin#* }
  dist=${dist%% *}
  echo "deb-src $uri ${dist%%/*} ${dist#*/}" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -qq update
  (cd "$dest" && apt-get "${opts[@]}" -qq source "$src=$version" > /dev/null)
}

# RE2 as Debian builds it: its own Makefile, with the generated tables made
# again from Debian's Unicode data (the source package leaves them out).
# No -pthread: the WebAssembly module runs on one thread, and objects built
# for threads would not link into it. RE2's logging writes without a string
# stream (js/wasm/re2/util/logging.h), which would bring the whole of the
# C++ locale machinery into the module, that every page and the package
# carry. Optimised for size: the module runs the engine only for patterns
# that are more than literals (about one in ten), once per pattern, and
# the package carries the module twice (11 KB smaller than at -O3).
build_re2() {
  local tree=$1 prefix=$2
  make -C "$tree" -j "$jobs" REBUILD_TABLES=1 CXX=em++ AR=emar CXXFLAGS=-Os \
    RE2_CXXFLAGS="-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -I$here/re2 -I." \
    prefix="$prefix" static-install
  sed -i 's/-pthread //g' "$prefix/lib/pkgconfig/re2.pc"
}

# With ToLower patched not to ask for std::locale, for the same reason
# (js/wasm/double-conversion-ascii-tolower.patch says more).
build_double_conversion() {
  local tree=$1 prefix=$2
  patch -d "$tree" -p1 --quiet < "$here/double-conversion-ascii-tolower.patch"
  emcmake cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTING=OFF
  cmake --build "$tree/build" -j "$jobs"
  cmake --install "$tree/build"
}

# Builds the source of installed binary package $1 with recipe $2, once;
# prints the prefix.
build() {
  local binary=$1 recipe_fn=$2 src version
  read -r src version < <(source_of "$binary")
  local prefix=$cache/$src-$version-emcc$toolchain-$recipe
  if [[ -f $prefix/.done ]]; then
    echo "$prefix"
    return
  fi
  echo "deps: building $src $version for WebAssembly (once, into $prefix)" >&2
  local work
  work=$(mktemp -d "$cache/.work-XXXXXX")
  fetch_source "$src" "$version" "$work" "$binary"
  local tree
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$src-*")
  rm -rf "$prefix"
  if ! "$recipe_fn" "$tree" "$prefix" > "$work/build.log" 2>&1; then
    tail -n 30 "$work/build.log" >&2
    echo "deps: building $src failed; the whole log is $work/build.log" >&2
    return 1
  fi
  touch "$prefix/.done"
  rm -rf "$work"
  echo "$prefix"
}

exec 9> "$cache/.lock"
flock 9

re2=$(build libre2-dev build_re2)
dc=$(build libdouble-conversion-dev build_double_conversion)

# Rewritten only when it changes, so that the build is configured again
# only then.
cat > "$out.new" << EOF
# Written by js/wasm/deps.sh: the WebAssembly builds of the dependencies.
# find_package looks under the root paths, pkg-config under the prefixes.
set(CMAKE_FIND_ROOT_PATH "$re2;$dc" CACHE STRING "")
set(CMAKE_PREFIX_PATH "$re2;$dc" CACHE STRING "")
EOF
if cmp -s "$out.new" "$out"; then
  rm "$out.new"
else
  mv "$out.new" "$out"
fi
