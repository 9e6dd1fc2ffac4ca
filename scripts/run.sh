#!/usr/bin/env bash
# Installs what Trovela needs, builds a release and starts it on the demo song.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF \
    -DTROVELA_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
song="$(ls data/songs/*.kar | head -n 1)"
exec build/release/cli/trovela-midi dump "$song"
