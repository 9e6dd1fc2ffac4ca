#pragma once
// The 4-minute CD+G song of the benchmarks, written like the discs' lyric screens: a clear (a
// run of 16 memory presets) and new colours every 20 seconds, tiles drawing text and pictures
// in most packets, XOR tiles highlighting the words, a scroll now and then.

#include <array>
#include <cstdint>
#include <random>

#include "cdg/cdg_stream.h"
#include "common/cdg_writer.h"  // the tests' packet writer

namespace trovela {

constexpr int kBenchCdgSongSeconds = 240;

inline const CdgStream& BenchCdgSong() {
    static const CdgStream stream = [] {
        std::mt19937 random(1);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        test::CdgWriter writer;
        const std::size_t end = std::size_t{kBenchCdgSongSeconds} * kCdgPacketsPerSecond;
        while (writer.count() < end) {
            if (writer.count() % (20 * kCdgPacketsPerSecond) < 16) {
                std::array<std::uint16_t, 8> rgb{};
                for (auto& c : rgb) c = static_cast<std::uint16_t>(pick(0x1000));
                writer.Colours(false, rgb).Colours(true, rgb);
                for (int repeat = 0; repeat < 16; ++repeat) writer.MemoryPreset(0, repeat);
                writer.BorderPreset(pick(16));
                continue;
            }
            const int what = pick(100);
            std::array<std::uint8_t, 12> bits{};
            for (auto& b : bits) b = static_cast<std::uint8_t>(pick(64));
            if (what < 70)
                writer.Tile(1 + pick(16), 1 + pick(48), 0, 1 + pick(15), bits);
            else if (what < 90)
                writer.Tile(1 + pick(16), 1 + pick(48), 0, pick(16), bits, true);
            else if (what < 91)
                writer.Scroll(pick(2) == 1, 0, 0, 0, 2, 0);
            else
                writer.Empty();
        }
        return CdgStream::FromBytes(writer.bytes(), "bench.cdg");
    }();
    return stream;
}

}  // namespace trovela
