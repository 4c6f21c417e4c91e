#!/bin/sh
# Per-frame cost of each zetconv element in a pipeline, next to the library
# call alone and the stock element a user would take instead.
#
#   gst/bench.sh [BUILD_DIR] [FRAMES]      (defaults: build, 300)
#
# Frames are 1280x720, written once to raw files and read back with filesrc,
# so every pipeline sees the same frames as the library timing.  A
# pipeline's per-frame cost is its run time minus that of the same pipeline
# without the element, divided by the frame count (best of three runs, with
# fakesink sync=false).
set -eu
build=${1:-build}
frames=${2:-300}
W=1280 H=720
export GST_PLUGIN_PATH="$build/gst/plugin${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
libtime="$build/gst/zcgst_libtime"
[ -x "$libtime" ] || { echo "build $libtime first (cmake --build $build --target zcgst_libtime gstzetconv)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Moving pictures, so the noise filter's motion search has work to do.
gen() {  # format file
  gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=smpte horizontal-speed=3 \
    ! "video/x-raw,format=$1,width=$W,height=$H,framerate=30/1" ! filesink location="$2"
}
gen I420 "$work/i420.raw"
gen BGRx "$work/bgrx.raw"
for i in 0 1; do
  gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=$((i == 0 ? 18 : 0)) \
    ! video/x-raw,format=RGBA,width=256,height=256 ! pngenc ! filesink location="$work/m$i.png"
done
masks="$work/m0.png,$work/m1.png"

# Seconds a pipeline takes (best of three).
run() {
  best=
  for _ in 1 2 3; do
    t=$(gst-launch-1.0 "$@" 2>&1 | sed -n 's/^Execution ended after \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3/p' |
        awk '{ printf "%.6f", $1 * 3600 + $2 * 60 + $3 }')
    [ -n "$t" ] || { echo "pipeline failed: $*" >&2; exit 1; }
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
  done
  echo "$best"
}

# ms per frame of ELEMENT between a raw source of FORMAT and fakesink
per_frame() {  # format file element...
  fmt=$1 file=$2
  shift 2
  if [ "$fmt" = I420 ]; then size=$((W * H * 3 / 2)); else size=$((W * H * 4)); fi
  src="filesrc location=$file blocksize=$size ! video/x-raw,format=$fmt,width=$W,height=$H,framerate=30/1"
  base=$(run $src ! fakesink sync=false)
  with=$(run $src ! "$@" ! fakesink sync=false)
  awk "BEGIN { printf \"%.3f\", ($with - $base) * 1000 / $frames }"
}

printf '%-22s %10s %10s %10s %10s  %s\n' "element" "element" "library" "overhead" "stock" "stock element"
printf '%-22s %10s %10s %10s %10s\n' "" "ms/frame" "ms/frame" "% of lib" "ms/frame"
row() {  # name libop libfile libargs... -- fmt file element -- stock-element (or -)
  name=$1 op=$2 lfile=$3
  shift 3
  largs=
  while [ "$1" != -- ]; do largs="$largs $1"; shift; done
  shift
  fmt=$1 file=$2
  shift 2
  elem=
  while [ "$1" != -- ]; do elem="$elem $1"; shift; done
  shift
  stock="$*"
  lib=$("$libtime" "$op" $W $H "$lfile" $largs)
  el=$(per_frame "$fmt" "$file" $elem)
  if [ "$stock" = - ]; then st=-; else st=$(per_frame "$fmt" "$file" $stock); fi
  over=$(awk "BEGIN { printf \"%.1f\", ($el - $lib) * 100 / $lib }")
  printf '%-22s %10s %10s %10s %10s  %s\n' "$name" "$el" "$lib" "$over" "$st" "$stock"
}

half="video/x-raw,width=$((W / 2)),height=$((H / 2))"
row "convert BGRx->I420" convert-to-i420 "$work/bgrx.raw" -- BGRx "$work/bgrx.raw" \
  zetconvconvert ! video/x-raw,format=I420 -- videoconvert ! video/x-raw,format=I420
row "convert I420->BGRx" convert-from-i420 "$work/i420.raw" -- I420 "$work/i420.raw" \
  zetconvconvert ! video/x-raw,format=BGRx -- videoconvert ! video/x-raw,format=BGRx
row "scale I420 1/2" scale-i420 "$work/i420.raw" -- I420 "$work/i420.raw" \
  zetconvscale ! "$half" -- videoscale method=catrom ! "$half"
row "scale BGRx 1/2" scale-bgrx "$work/bgrx.raw" -- BGRx "$work/bgrx.raw" \
  zetconvscale ! "$half" -- videoscale method=catrom ! "$half"
row "denoise both" denoise "$work/i420.raw" -- I420 "$work/i420.raw" \
  zetconvdenoise temporal=true -- -
row "effect pencil-sketch" effect "$work/bgrx.raw" "$work/m0.png" "$work/m1.png" -- BGRx "$work/bgrx.raw" \
  zetconveffect type=pencil-sketch masks="$masks" -- -
row "overlay (2)" overlay "$work/bgrx.raw" "$work/m0.png" "$work/m1.png" -- BGRx "$work/bgrx.raw" \
  zetconvoverlay overlays="$masks" -- -
