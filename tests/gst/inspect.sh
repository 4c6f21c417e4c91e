#!/bin/sh
# The plugin lists its five elements, each documented with its properties.
set -e
out=$(gst-inspect-1.0 zetconv)
for e in zetconvconvert zetconvscale zetconvdenoise zetconveffect zetconvoverlay; do
  echo "$out" | grep -q "$e:" || { echo "missing element $e" >&2; exit 1; }
done
check() {  # element property
  gst-inspect-1.0 "$1" | grep -q "^  $2 *: [A-Z0-9]" || { echo "$1 has no documented property $2" >&2; exit 1; }
}
check zetconvscale variant
check zetconvdenoise spatial
check zetconvdenoise temporal
check zetconvdenoise complexity
check zetconveffect type
check zetconveffect masks
check zetconvoverlay overlays
echo ok
