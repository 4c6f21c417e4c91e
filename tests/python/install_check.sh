#!/bin/sh
# Installs the build into a temporary prefix and imports the installed
# zetconv2 package with nothing but PYTHONPATH pointing into the prefix.
set -eu
build="$1"
python="$2"
pydir="$3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/$pydir/zetconv2/__init__.pyi"
test -f "$tmp/prefix/$pydir/zetconv2/py.typed"
cd "$tmp"
PYTHONPATH="$tmp/prefix/$pydir" "$python" - "$tmp/prefix" <<'PY'
import sys, numpy as np, zetconv2
prefix = sys.argv[1]
assert zetconv2.__file__.startswith(prefix), zetconv2.__file__
y, u, v = zetconv2.to_i420(np.zeros((4, 4, 4), np.uint8), "rgb32")
assert y.shape == (4, 4) and u.shape == (2, 2)
maps = open("/proc/self/maps").read()
libs = {l.split()[-1] for l in maps.splitlines() if "libZetConv2.so" in l}
assert libs and all(l.startswith(prefix) for l in libs), libs
print("installed package ok:", zetconv2.__file__)
PY
