#!/usr/bin/env bash
# Installs what the tests need, builds Trovela with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings as errors; line tables only, enough for their reports),
# builds the fuzz targets with clang, and runs the whole suite (fuzzing included, for a
# bounded time). Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh run test

jobs=$(nproc)
cmake -S . -B build/fuzz -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTROVELA_FUZZ_ONLY=ON >/dev/null
cmake --build build/fuzz -j"$jobs"

cmake -S . -B build/asan -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTROVELA_SANITIZE=ON -DTROVELA_WERROR=ON \
    -DTROVELA_FUZZ_BUILD_DIR="$PWD/build/fuzz" >/dev/null
cmake --build build/asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A test that fails is run once more: Qt's PulseAudio client and the leak checker's tracer
# can abort a process at exit after every check in it has passed.
scripts/with-test-services.sh ctest --test-dir build/asan -j2 --output-on-failure \
    --timeout 600 --repeat until-pass:2
