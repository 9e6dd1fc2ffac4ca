// The embedded synthesizer with a big SoundFont: how long until it can play (what a song
// started at once waits for), how long until the first note sounds, and how much of the
// SoundFont stays in memory while a song plays a few instruments.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/devices/embedded_synth.h"

namespace trovela {
namespace {

const char* const kFonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                              "/usr/share/sounds/sf2/TimGM6mb.sf2"};

// Resident anonymous memory of the process, in MB (sample data is read into it).
double AnonymousMb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long kb = 0;
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) mb = static_cast<double>(kb) / 1024;
    }
    std::fclose(status);
    return mb;
}

bool SkipWithoutFont(benchmark::State& state, const char* font) {
    if (std::filesystem::exists(font)) return false;
    state.SkipWithError("SoundFont not installed");
    return true;
}

// Made and ready to play: the SoundFont's headers, the piano and the drum kit.
void BM_SynthReady(benchmark::State& state) {
    const char* font = kFonts[state.range(0)];
    if (SkipWithoutFont(state, font)) return;
    for (auto _ : state) {
        TEmbeddedSynth synth(font, TSynthOutput::Pulled);
        benchmark::DoNotOptimize(synth.ActiveVoices());
    }
    state.SetLabel(std::filesystem::path(font).filename().string());
}
BENCHMARK(BM_SynthReady)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// From nothing to the first sounding block of a piano note.
void BM_FirstNote(benchmark::State& state) {
    const char* font = kFonts[state.range(0)];
    if (SkipWithoutFont(state, font)) return;
    std::vector<std::int16_t> block(64 * 2);
    for (auto _ : state) {
        TEmbeddedSynth synth(font, TSynthOutput::Pulled);
        synth.SendShort(0x0000C0);
        synth.SendShort(0x7F3C90);
        bool sounding = false;
        while (!sounding) {
            synth.Render(block.data(), 64);
            for (std::int16_t s : block) sounding = sounding || s != 0;
        }
    }
    state.SetLabel(std::filesystem::path(font).filename().string());
}
BENCHMARK(BM_FirstNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A program change to an instrument whose samples are not in memory yet: they are read from
// the SoundFont there and then, on the thread that sends it (the sequencer's, in a song).
void BM_ProgramChangeLoadingSamples(benchmark::State& state) {
    const char* font = kFonts[state.range(0)];
    if (SkipWithoutFont(state, font)) return;
    TEmbeddedSynth synth(font, TSynthOutput::Pulled);
    int program = 1;
    for (auto _ : state) {
        // A fresh instrument each time; channel 1 gives the previous one back.
        synth.SendShort(static_cast<std::uint32_t>(0xC1 | (program << 8)));
        state.PauseTiming();
        synth.SendShort(0x00C1u);
        program = program % 127 + 1;
        state.ResumeTiming();
    }
    state.SetLabel(std::filesystem::path(font).filename().string());
}
BENCHMARK(BM_ProgramChangeLoadingSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// Memory held while a song plays eight instruments and the drums for a second: the samples
// of those presets only.
void BM_ResidentWhilePlaying(benchmark::State& state) {
    const char* font = kFonts[state.range(0)];
    if (SkipWithoutFont(state, font)) return;
    std::vector<std::int16_t> second(44100 * 2);
    double grown = 0;
    for (auto _ : state) {
        const double before = AnonymousMb();
        auto synth = std::make_unique<TEmbeddedSynth>(font, TSynthOutput::Pulled);
        const int programs[] = {0, 24, 32, 48, 56, 65, 73, 80};
        for (int c = 0; c < 8; ++c) {
            synth->SendShort(static_cast<std::uint32_t>(0xC0 | c | (programs[c] << 8)));
            synth->SendShort(static_cast<std::uint32_t>(0x90 | c | ((48 + c * 3) << 8) | (100 << 16)));
        }
        synth->SendShort(0x642499u);  // a bass drum on channel 10
        synth->Render(second.data(), 44100);
        grown = AnonymousMb() - before;
        synth.reset();
    }
    state.counters["resident_MB"] = grown;
    state.SetLabel(std::filesystem::path(font).filename().string());
}
BENCHMARK(BM_ResidentWhilePlaying)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace trovela

BENCHMARK_MAIN();
