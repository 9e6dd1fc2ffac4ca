#!/usr/bin/env bash
# Installs what Trovela needs, builds a release and starts Trovela on the demo song (the build
# copies it beside the program). Songs given as arguments are played instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF \
    -DTROVELA_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target trovela
if (($# == 0)); then
    set -- "$PWD/build/release/songs/au-clair-de-la-lune.kar"
fi
# Without a display Trovela says so and ends with exit code 2.
exec build/release/trovela "$@"
