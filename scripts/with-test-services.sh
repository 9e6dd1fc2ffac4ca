#!/usr/bin/env bash
# Runs a command with what the tests need: a PulseAudio server with a null sink (real audio
# devices for FluidSynth and Qt Multimedia) and an Xvfb display. Both are private to this
# run and stopped when the command ends. The command's exit status is returned.
set -uo pipefail
runtime="$(mktemp -d /tmp/trovela-test-XXXXXX)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

if command -v pulseaudio >/dev/null; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$runtime/pulse.log" \
        -L "module-null-sink sink_name=trovela_null" -L module-native-protocol-unix \
        >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl info >/dev/null 2>&1 || echo "warning: PulseAudio did not start; audio tests run silent"
fi

if command -v Xvfb >/dev/null; then
    display=":$((100 + RANDOM % 800))"
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export TROVELA_TEST_DISPLAY="$display"
fi

"$@"
