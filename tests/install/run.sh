#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks the installed files, then
# builds and runs the consumers against that prefix: a C and a C++ program
# compiled with pkg-config's flags, and both again from a CMake project using
# find_package(promsplit).
# Finally runs the installed tool, which finds the library through its RUNPATH.
#
# usage: tests/install/run.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== cmake --install $build --prefix $prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }

pc=$(find "$prefix" -name promsplit.pc)
[[ -n $pc ]] || fail "no promsplit.pc installed"
libdir=$(dirname "$(dirname "$pc")")
for f in bin/promsplit include/promsplit.h; do
  [[ -f $prefix/$f ]] || fail "missing $prefix/$f"
done
for f in libpromsplit.so.0 libpromsplit.so; do
  [[ -L $libdir/$f ]] || fail "$libdir/$f is not a symlink"
done
for f in cmake/promsplit/promsplitConfig.cmake cmake/promsplit/promsplitConfigVersion.cmake \
         cmake/promsplit/promsplitTargets.cmake; do
  [[ -f $libdir/$f ]] || fail "missing $libdir/$f"
done
real=$(readlink -f "$libdir/libpromsplit.so")
[[ $(objdump -p "$real" | awk '$1 == "SONAME" {print $2}') == libpromsplit.so.0 ]] || fail "SONAME of $real"

expected="error: unparsed data left: \"b\""

echo "== pkg-config"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs promsplit)
echo "flags: $flags"
"${CC:-cc}" -Wall -Werror -o "$tmp/app-pkg-config" "$here/consumer/main.c" $flags
out=$(LD_LIBRARY_PATH="$libdir" "$tmp/app-pkg-config") || fail "pkg-config consumer: $out"
[[ $(tail -n 1 <<< "$out") == "$expected" ]] || fail "pkg-config consumer printed: $out"
"${CXX:-c++}" -std=c++17 -Wall -Wextra -Werror -o "$tmp/app-pkg-config-cxx" "$here/consumer/main.cc" $flags
out=$(LD_LIBRARY_PATH="$libdir" "$tmp/app-pkg-config-cxx") || fail "pkg-config C++ consumer: $out"
[[ $(tail -n 1 <<< "$out") == "$expected" ]] || fail "pkg-config C++ consumer printed: $out"

echo "== find_package(promsplit)"
cmake -S "$here/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF > "$tmp/consumer.log" || { cat "$tmp/consumer.log"; fail "configure"; }
found=$(sed -n 's/^promsplit_DIR:PATH=//p' "$tmp/consumer/CMakeCache.txt")
[[ $found == "$libdir/cmake/promsplit" ]] || fail "find_package found $found"
cmake --build "$tmp/consumer" > "$tmp/consumer.log" || { cat "$tmp/consumer.log"; fail "build"; }
for app in app app_cxx; do
  out=$("$tmp/consumer/$app") || fail "CMake consumer $app: $out"
  [[ $(tail -n 1 <<< "$out") == "$expected" ]] || fail "CMake consumer $app printed: $out"
done

echo "== installed promsplit tool"
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/promsplit" --code 'a>1 or b')
[[ $out == "(a > 1) or b" ]] || fail "installed tool printed: $out"

echo "install test passed"
