#!/usr/bin/env bash
# CPU per second of audio of the MP3 player's decoding chain (`trovela-midi decode`: decoder,
# equalizer, output filter, rate stage) against `mpg123 -t` (decoding alone) on the same
# three-minute 128 kbit/s MP3, made here from a generated tone (needs sox, lame, mpg123).
#   bash scripts/bench-mp3-decode.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
# A folder given is taken from where the script is called; never the source tree itself.
build="$(realpath -m "${1:-$(dirname "${BASH_SOURCE[0]}")/../build/release}")"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ -f "$build/CMakeLists.txt" ]]; then
    echo "$build is a source folder, not a build folder"; exit 2
fi
if [[ ! -x "$build/cli/trovela-midi" ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target trovela-midi
fi
for tool in sox lame mpg123; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install sox lame mpg123)"; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A chord that moves, so the encoder has work like music's.
sox -n -r 44100 -b 16 -c 2 "$work/song.wav" synth 180 sine 220-880 sine 330-990 \
    pinknoise gain -12 2>/dev/null
lame --quiet -b 128 "$work/song.wav" "$work/song.mp3"
seconds=180

cpu() {  # user+sys seconds of a command, best of three
    local best=""
    for _ in 1 2 3; do
        local t
        /usr/bin/time -o "$work/time" -f "%U %S" "$@" >/dev/null 2>&1
        t=$(awk '{print $1 + $2}' "$work/time")
        if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best="$t"; fi
    done
    echo "$best"
}
ours=$(cpu "$build/cli/trovela-midi" decode "$work/song.mp3")
ours_full=$(cpu "$build/cli/trovela-midi" decode "$work/song.mp3" --eq 64 --echo --vocal-remove --pitch 1250)
theirs=$(cpu mpg123 -q -t "$work/song.mp3")
awk -v o="$ours" -v f="$ours_full" -v m="$theirs" -v s="$seconds" 'BEGIN {
    printf "CPU ms per second of audio (%d s MP3, 128 kbit/s, best of 3)\n", s
    printf "  trovela-midi decode (flat, no effects):      %.2f\n", o * 1000 / s
    printf "  trovela-midi decode (EQ, echo, vocal, pitch): %.2f\n", f * 1000 / s
    printf "  mpg123 -t:                                    %.2f\n", m * 1000 / s
}'
