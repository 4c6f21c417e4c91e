# Test clips for the element benchmarks (gst/bench.sh,
# bench/parallel/gst_threads.sh), which source this file:
#
#   bench_clips DIR W H FRAMES
#
# writes DIR/i420.raw and DIR/bgrx.raw, FRAMES moving frames of WxH (moving,
# so the noise filter's motion search has work to do), and two 256x256 masks
# DIR/m0.png and DIR/m1.png.
bench_clips() {
  for _fmt in I420 BGRx; do
    gst-launch-1.0 -q videotestsrc num-buffers="$4" pattern=smpte horizontal-speed=3 \
      ! "video/x-raw,format=$_fmt,width=$2,height=$3,framerate=30/1" \
      ! filesink location="$1/$(echo "$_fmt" | tr 'A-Z' 'a-z').raw"
  done
  gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=ball ! video/x-raw,format=RGBA,width=256,height=256 \
    ! pngenc ! filesink location="$1/m0.png"
  gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=RGBA,width=256,height=256 \
    ! pngenc ! filesink location="$1/m1.png"
}
