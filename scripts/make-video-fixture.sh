#!/usr/bin/env bash
# Makes the short test video tests/data/video-ball.avi: 2 s of a moving ball on black,
# 160x120 at 25 frames a second, Motion JPEG in an AVI file (decoded by the GStreamer
# plug-ins of the base and good sets). Needs gst-launch-1.0 (gstreamer1.0-tools).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/tests/data/video-ball.avi}"
gst-launch-1.0 -q videotestsrc num-buffers=50 pattern=ball background-color=0xff000000 \
    ! video/x-raw,width=160,height=120,framerate=25/1 \
    ! jpegenc quality=60 ! avimux ! filesink location="$out"
echo "$out: $(stat -c %s "$out") bytes"
