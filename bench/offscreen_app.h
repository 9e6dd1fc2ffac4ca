#pragma once

// The benchmarks that make widgets: they run without a desktop, on Qt's offscreen platform
// unless the caller names another (QT_QPA_PLATFORM=xcb to watch them on a display).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

namespace trovela::bench {

// Chooses the offscreen platform when none is named; call before the QApplication is made.
inline void UseOffscreenPlatform() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A benchmark program's whole main: the application, then the benchmarks the command line
// selects.
inline int RunOffscreenBenchmarks(int argc, char** argv) {
    UseOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace trovela::bench
