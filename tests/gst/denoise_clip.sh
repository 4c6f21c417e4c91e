#!/bin/sh
# zetconvdenoise temporal=true inside a pipeline gives exactly the frames of
# `zetconv denoise` on the same clip.  Arguments: zetconv binary, work dir,
# videotestsrc pattern.
set -e
zetconv=$1 dir=$2 pattern=$3
mkdir -p "$dir"
src="videotestsrc num-buffers=60 pattern=$pattern ! video/x-raw,format=I420,width=320,height=240,framerate=30/1"
gst-launch-1.0 -q $src ! y4menc ! filesink location="$dir/in.y4m"
gst-launch-1.0 -q $src ! zetconvdenoise temporal=true ! y4menc ! filesink location="$dir/gst.y4m"
"$zetconv" denoise --quiet "$dir/in.y4m" "$dir/tool.y4m"
# Headers differ in their tags; the frames (FRAME lines and pixels) must not.
tail -n +2 "$dir/gst.y4m" > "$dir/gst.frames"
tail -n +2 "$dir/tool.y4m" > "$dir/tool.frames"
[ "$(stat -c %s "$dir/tool.frames")" -eq $((60 * (320 * 240 * 3 / 2 + 6))) ] || { echo "the tool did not write 60 frames" >&2; exit 1; }
cmp "$dir/gst.frames" "$dir/tool.frames"
echo ok
