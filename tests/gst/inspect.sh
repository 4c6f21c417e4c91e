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
# The effect types come from the table the tool shares, names and all, and
# say where their MMX and SSE2 variants differ from the plain form.
effect=$(gst-inspect-1.0 zetconveffect)
for t in "(3): colour-sketch" "(6): pencil-sketch" "(11): colour-ramp" "do not read the mask"; do
  echo "$effect" | grep -qF "$t" || { echo "zetconveffect does not list '$t'" >&2; exit 1; }
done
echo ok
