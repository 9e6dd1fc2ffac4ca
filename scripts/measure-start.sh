#!/usr/bin/env bash
# Measures Trovela's start on the demo song: the time from the start of the process to the
# main window's first paint and to the first note handed to the synthesizer (the audio
# driver's buffer, about 23 ms with FluidSynth's defaults, comes on top); then the resident
# memory while the song plays. Each SoundFont is measured RUNS times (default 5) on a fresh settings
# folder, under a private Xvfb display and PulseAudio server (scripts/with-test-services.sh).
#
#   bash scripts/measure-start.sh            # builds build/release first
#   BUILD=build-x RUNS=3 bash scripts/measure-start.sh
#
# The times come from the program's TROVELA_TRACE_START hook (CLOCK_REALTIME), measured
# against the moment just before the program is started.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${BUILD:-build/release}"
runs="${RUNS:-5}"

if [[ -z "${TROVELA_MEASURE_INNER:-}" ]]; then
    scripts/install-deps.sh run test
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF \
        -DTROVELA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target trovela
    export TROVELA_MEASURE_INNER=1 BUILD="$build" RUNS="$runs"
    exec scripts/with-test-services.sh "$0"
fi

program="$PWD/$build/trovela"
song="$PWD/$build/songs/au-clair-de-la-lune.kar"
[[ -n "${TROVELA_TEST_DISPLAY:-}" ]] || { echo "measure-start: Xvfb is needed" >&2; exit 1; }
work="$(mktemp -d /tmp/trovela-measure-XXXXXX)"
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }

measure() {
    local font="$1" name="$2"
    [[ -f "$font" ]] || { echo "$name: $font is missing, skipped"; return; }
    local shown=() note=() rss=() anon=()
    for run in $(seq "$runs"); do
        local dir="$work/$name-$run"
        mkdir -p "$dir/config"
        # A language is chosen, so the first-use dialog does not wait for an answer.
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Zora\\Zora]\n"Locale"="English"\n' \
            >"$dir/config/registry.reg"
        local start
        start=$(date +%s%N)
        DISPLAY="$TROVELA_TEST_DISPLAY" QT_QPA_PLATFORM=xcb TROVELA_CONFIG_DIR="$dir/config" \
            TROVELA_SOUNDFONT="$font" TROVELA_TRACE_START=1 \
            "$program" "$song" 2>"$dir/trace" &
        local pid=$!
        for _ in $(seq 200); do
            grep -q first-note "$dir/trace" && break
            sleep 0.05
        done
        sleep 3  # the song plays on: its samples and notes are in memory now
        rss+=("$(awk '/^VmRSS/ {print int($2/1024)}' /proc/$pid/status)")
        anon+=("$(awk '/^RssAnon/ {print int($2/1024)}' /proc/$pid/status)")
        kill -TERM "$pid"
        wait "$pid" || true
        local s n
        s=$(awk '$2 == "shown" {print $3}' "$dir/trace")
        n=$(awk '$2 == "first-note" {print $3}' "$dir/trace")
        [[ -n "$s" ]] && shown+=("$(( (s - start) / 1000000 ))")
        [[ -n "$n" ]] && note+=("$(( (n - start) / 1000000 ))")
    done
    echo "$name ($font), $runs runs:"
    echo "  main window shown:        ${shown[*]:-none} ms (median $(printf '%s\n' "${shown[@]}" | median))"
    echo "  first note to the synth:  ${note[*]:-none} ms (median $(printf '%s\n' "${note[@]}" | median))"
    echo "  resident memory playing:  ${rss[*]} MB (anonymous ${anon[*]} MB)"
}

measure /usr/share/sounds/sf2/TimGM6mb.sf2 TimGM6mb
measure /usr/share/sounds/sf2/FluidR3_GM.sf2 FluidR3_GM
