// The CD+G screen of an MP3+CDG song, as the karaoke window would draw it.
//
// - One displayed frame: the screen at the frame's time (30 frames a second through a
//   4-minute song, the packets since the last frame applied) scaled to 1920 x 1080 with the
//   aspect kept. Aim: under 2 ms per frame.
// - The parts alone: decoding the whole song frame by frame, and scaling one screen to
//   1920 x 1080.
// - A seek anywhere in the song (the screen made again from the last memory preset).
//
// The song: see cdg_song.h.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cdg/cdg_decoder.h"
#include "cdg/cdg_scaler.h"
#include "cdg/cdg_stream.h"
#include "cdg_song.h"

namespace {

using namespace trovela;

constexpr std::int64_t kFrameMs = 1000 / 30;

const CdgStream& Song() {
    return BenchCdgSong();
}

void BM_CdgFrameAt1080p(benchmark::State& state) {
    const CdgStream& song = Song();
    CdgDecoder decoder(song);
    CdgScaler scaler;
    std::vector<std::uint32_t> picture(1920 * 1080);
    std::int64_t ms = 0;
    for (auto _ : state) {
        ms += kFrameMs;
        if (ms > song.DurationMs()) ms = 0;  // the song starts again: a seek to the start
        scaler.Draw(decoder.ScreenAt(ms), picture, 1920, 1080, 1920);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_CdgFrameAt1080p)->Unit(benchmark::kMicrosecond);

// Frame by frame through the whole song, without scaling (a jump to the end would start
// from the last preset and skip most of the work).
void BM_CdgDecodeWholeSong(benchmark::State& state) {
    const CdgStream& song = Song();
    for (auto _ : state) {
        CdgDecoder decoder(song);
        for (std::int64_t ms = 0; ms <= song.DurationMs(); ms += kFrameMs)
            benchmark::DoNotOptimize(decoder.ScreenAt(ms).memory.data());
    }
    state.counters["packets"] = static_cast<double>(song.PacketCount());
}
BENCHMARK(BM_CdgDecodeWholeSong)->Unit(benchmark::kMillisecond);

void BM_CdgScaleTo1080p(benchmark::State& state) {
    const CdgStream& song = Song();
    CdgDecoder decoder(song);
    const CdgScreen screen = decoder.ScreenAt(60000);
    CdgScaler scaler;
    std::vector<std::uint32_t> picture(1920 * 1080);
    for (auto _ : state) {
        scaler.Draw(screen, picture, 1920, 1080, 1920);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_CdgScaleTo1080p)->Unit(benchmark::kMicrosecond);

void BM_CdgSeekAnywhere(benchmark::State& state) {
    const CdgStream& song = Song();
    CdgDecoder decoder(song);
    std::mt19937 random(3);
    for (auto _ : state) {
        const auto ms = static_cast<std::int64_t>(random() % static_cast<unsigned>(song.DurationMs()));
        benchmark::DoNotOptimize(decoder.ScreenAt(ms).memory.data());
    }
}
BENCHMARK(BM_CdgSeekAnywhere)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
