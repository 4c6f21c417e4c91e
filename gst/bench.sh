#!/bin/sh
# Per-frame cost of each zetconv element in a pipeline, next to the library
# call alone and the stock element a user would take instead.
#
#   gst/bench.sh [BUILD_DIR] [FRAMES]      (defaults: build, 300)
#
# Frames are 1280x720, written once to raw files; each pipeline reads them
# with filesrc and ends in fakesink sync=false.  zcgst_bench times every
# frame from its arrival at the element to its push (pad probes), and times
# the library call alone on the same frames, alternating the two; each
# figure is the best of three passes.  overhead = element - library, as a
# share of the library's per-frame time.
set -eu
build=${1:-build}
frames=${2:-300}
W=1280 H=720
export GST_PLUGIN_PATH="$build/gst/plugin${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
bench="$build/gst/zcgst_bench"
[ -x "$bench" ] || { echo "build it first: cmake --build $build --target zcgst_bench gstzetconv" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/bench_clips.sh"
bench_clips "$work" $W $H "$frames"
masks="$work/m0.png,$work/m1.png"

printf '%-22s %9s %9s %9s %9s  %s\n' "" "element" "library" "overhead" "stock" ""
printf '%-22s %9s %9s %9s %9s  %s\n' "" "ms/frame" "ms/frame" "% of lib" "ms/frame" "stock element"
row() {  # name op format element stock [masks...]
  name=$1 op=$2 fmt=$3 elem=$4 stock=$5
  shift 5
  file="$work/$(echo "$fmt" | tr 'A-Z' 'a-z').raw"
  set -- $("$bench" "$op" $W $H "$file" "$fmt" "$elem" "$@")
  el=$1 lib=$2
  if [ "$stock" = - ]; then st=-; else st=$("$bench" none $W $H "$file" "$fmt" "$stock" | cut -d' ' -f1); fi
  if [ "$op" = none ]; then over=-; else over=$(awk "BEGIN { printf \"%.1f\", ($el - $lib) * 100 / $lib }"); fi
  printf '%-22s %9s %9s %9s %9s  %s\n' "$name" "$el" "$lib" "$over" "$st" "$stock"
}

half="video/x-raw,width=$((W / 2)),height=$((H / 2))"
row "convert BGRx->I420" convert-to-i420 BGRx "zetconvconvert ! video/x-raw,format=I420" \
  "videoconvert ! video/x-raw,format=I420"
row "convert I420->BGRx" convert-from-i420 I420 "zetconvconvert ! video/x-raw,format=BGRx" \
  "videoconvert ! video/x-raw,format=BGRx"
row "scale I420 to 640x360" scale-i420 I420 "zetconvscale ! $half" "videoscale method=catrom ! $half"
row "scale BGRx to 640x360" scale-bgrx BGRx "zetconvscale ! $half" "videoscale method=catrom ! $half"
row "denoise both" denoise I420 "zetconvdenoise temporal=true" -
row "effect pencil-sketch" effect BGRx "zetconveffect type=pencil-sketch masks=$masks" - "$work/m0.png" "$work/m1.png"
row "overlay (2)" overlay BGRx "zetconvoverlay overlays=$masks" - "$work/m0.png" "$work/m1.png"
# The base-class work alone: elements with nothing to do.
row "effect type=none" none BGRx "zetconveffect" -
row "overlay, no overlays" none BGRx "zetconvoverlay" -
