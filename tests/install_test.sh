#!/usr/bin/env bash
# Installs the library into a temporary prefix, runs the installed tool, and
# builds and runs the example client against the install: through
# find_package, and through pkg-config exactly as Makefile.pkgconfig's comment
# says.  Nothing is pointed at the library by LD_LIBRARY_PATH: the installed
# binaries find it themselves.
set -euo pipefail
build="$1"
src="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset LD_LIBRARY_PATH PKG_CONFIG_PATH
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
libdir=$(ls -d "$tmp"/prefix/lib*/ | head -n 1)
libdir=${libdir%/}
test -f "$tmp/prefix/include/ZetConv2.h"
test -f "$tmp/prefix/include/ZetConv2Parallel.h"
test -f "$libdir/pkgconfig/zetconv2.pc"

# The installed tool starts and works.
if [ -x "$tmp/prefix/bin/zetconv" ]; then
  "$tmp/prefix/bin/zetconv" --help >/dev/null
  "$tmp/prefix/bin/zetconv" demo "$tmp/demo" >/dev/null
  test -s "$tmp/demo/gallery.png"
fi

cmake -S "$src/examples/client" -B "$tmp/client" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/client" >/dev/null
"$tmp/client/client"

cp -r "$src/examples/client" "$tmp/client-pc"
(cd "$tmp/client-pc" && make -s -f Makefile.pkgconfig PKG_CONFIG_PATH="$libdir/pkgconfig")
"$tmp/client-pc/client-pc"

# Only the interface is exported: no internal namespace, no kernels.
if nm -D --defined-only "$libdir/libZetConv2.so" | grep -E '_ZN2zc|Effect[0-9]+_|_sse2|_avx2'; then
  echo "internal symbols are exported" >&2
  exit 1
fi
echo "install test passed"
