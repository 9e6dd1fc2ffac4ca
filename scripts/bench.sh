#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build/release) and runs every one of them.
# Arguments are passed to each benchmark program, e.g. --benchmark_filter=Read.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Google Benchmark comes with the test packages.
scripts/install-deps.sh run test

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTROVELA_BUILD_TESTS=OFF \
    -DTROVELA_BUILD_BENCH=ON >/dev/null

# Every bench/<name>.cpp is the program <name>.
benches=()
for source in bench/*.cpp; do
    benches+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j2 --target "${benches[@]}"

for bench in "${benches[@]}"; do
    echo "== $bench"
    "$build/bench/$bench" "$@"
done
