#!/bin/sh
# The GStreamer elements at n-threads=1 and n-threads=8 on 3840x2160 frames,
# next to the stock element with the same n-threads on the same frames:
# wall-clock time of `filesrc ! ... ! fakesink sync=false` over FRAMES frames
# (best of three), in ms per frame.  Not pinned: the threads need the cores,
# so figures move with the machine's load; compare within one run.
#
#   bench/parallel/gst_threads.sh [BUILD_DIR] [FRAMES]      (defaults: build, 30)
set -eu
build=${1:-build}
frames=${2:-30}
W=3840 H=2160
export GST_PLUGIN_PATH="$build/gst/plugin${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../../gst/bench_clips.sh"
bench_clips "$work" $W $H "$frames"
masks="$work/m0.png,$work/m1.png"

run() {  # format chain -> ms per frame, best of three
  fmt=$1 chain=$2
  file="$work/$(echo "$fmt" | tr 'A-Z' 'a-z').raw"
  best=
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    # shellcheck disable=SC2086
    gst-launch-1.0 -q filesrc location="$file" blocksize=$(stat -c %s "$file") \
      ! rawvideoparse format="$(echo "$fmt" | tr 'A-Z' 'a-z')" width=$W height=$H framerate=30/1 \
      ! $chain ! fakesink sync=false >/dev/null
    t1=$(date +%s%N)
    ms=$(awk "BEGIN { printf \"%.2f\", ($t1 - $t0) / 1e6 / $frames }")
    if [ -z "$best" ] || awk "BEGIN { exit !($ms < $best) }"; then best=$ms; fi
  done
  echo "$best"
}

half="video/x-raw,width=$((W / 2)),height=$((H / 2))"
printf '%-24s %10s %10s %12s %12s\n' "" "zc n=1" "zc n=8" "stock n=1" "stock n=8"
row() {  # name format zc-element-with-%N% stock-element-with-%N% (or -)
  name=$1 fmt=$2 zc=$3 stock=$4
  z1=$(run "$fmt" "$(echo "$zc" | sed 's/%N%/1/g')")
  z8=$(run "$fmt" "$(echo "$zc" | sed 's/%N%/8/g')")
  if [ "$stock" = - ]; then s1=- s8=-; else
    s1=$(run "$fmt" "$(echo "$stock" | sed 's/%N%/1/g')")
    s8=$(run "$fmt" "$(echo "$stock" | sed 's/%N%/8/g')")
  fi
  printf '%-24s %10s %10s %12s %12s\n' "$name" "$z1" "$z8" "$s1" "$s8"
}
row "nothing (read + sink)" I420 "identity" -
row "convert BGRx->I420" BGRx "zetconvconvert n-threads=%N% ! video/x-raw,format=I420" \
  "videoconvert n-threads=%N% ! video/x-raw,format=I420"
row "convert I420->BGRx" I420 "zetconvconvert n-threads=%N% ! video/x-raw,format=BGRx" \
  "videoconvert n-threads=%N% ! video/x-raw,format=BGRx"
row "scale I420 to 1920x1080" I420 "zetconvscale n-threads=%N% ! $half" \
  "videoscale n-threads=%N% method=catrom ! $half"
row "scale BGRx to 1920x1080" BGRx "zetconvscale n-threads=%N% ! $half" \
  "videoscale n-threads=%N% method=catrom ! $half"
row "denoise both" I420 "zetconvdenoise temporal=true n-threads=%N%" -
row "effect pencil-sketch" BGRx "zetconveffect type=pencil-sketch masks=$masks n-threads=%N%" -
row "overlay (2)" BGRx "zetconvoverlay overlays=$masks n-threads=%N%" -
