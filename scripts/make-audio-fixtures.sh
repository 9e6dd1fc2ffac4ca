#!/usr/bin/env bash
# Makes the small MP3 and Ogg Vorbis files of the player's tests from generated tones
# (needs sox, lame and oggenc). The files are committed; run this only to remake them.
#   bash scripts/make-audio-fixtures.sh [OUTPUT_FOLDER]   (default tests/data)
set -euo pipefail
out="${1:-$(dirname "$0")/../tests/data}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 2 s of 440 Hz on the left and 660 Hz on the right, at 44100 Hz (stereo), and 1 s of
# 440 Hz mono at 22050 Hz.
sox -n -r 44100 -b 16 -c 2 "$work/stereo.wav" synth 2 sine 440 sine 660 gain -6
sox -n -r 22050 -b 16 -c 1 "$work/mono.wav" synth 1 sine 440 gain -6

lame --quiet -b 64 --cbr --resample 44.1 "$work/stereo.wav" "$out/tone-440-stereo.mp3"
lame --quiet -b 32 --cbr -m m "$work/mono.wav" "$out/tone-440-mono.mp3"
oggenc --quiet -b 64 -o "$out/tone-440-stereo.ogg" "$work/stereo.wav"
# The first half of the stereo MP3: its header still promises 2 s.
size=$(stat -c %s "$out/tone-440-stereo.mp3")
head -c $((size / 2)) "$out/tone-440-stereo.mp3" > "$out/tone-440-truncated.mp3"
ls -l "$out"/tone-440-*
