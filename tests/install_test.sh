#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds and runs the example
# client against it, once through find_package and once through pkg-config.
set -euo pipefail
build="$1"
src="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
libdir=$(ls -d "$tmp"/prefix/lib*/ | head -n 1)
test -f "$tmp/prefix/include/ZetConv2.h"
test -f "$libdir/pkgconfig/zetconv2.pc"
cmake -S "$src/examples/client" -B "$tmp/client" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/client" >/dev/null
LD_LIBRARY_PATH="$libdir" "$tmp/client/client"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
${CXX:-c++} -std=c++17 $(pkg-config --cflags zetconv2) "$src/examples/client/client.cpp" -o "$tmp/client-pc" \
  $(pkg-config --libs zetconv2)
LD_LIBRARY_PATH="$libdir" "$tmp/client-pc"
# Only the interface is exported: no internal namespace, no kernels.
if nm -D --defined-only "$libdir/libZetConv2.so" | grep -E '_ZN2zc|Effect[0-9]+_|_sse2|_avx2'; then
  echo "internal symbols are exported" >&2
  exit 1
fi
echo "install test passed"
