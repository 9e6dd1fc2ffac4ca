// The MP3 player's decoding chain without the device: decoder, equalizer, output filter and
// rate stage on the tone fixtures, as CPU time per second of audio (audio_s_per_cpu_s: how
// many seconds of song one CPU second decodes). scripts/bench-mp3-decode.sh compares the
// whole chain with mpg123 on a three-minute file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "mp3/audio_decoder.h"
#include "mp3/effect_filter.h"
#include "mp3/equalizer.h"
#include "mp3/key_tempo_stage.h"
#include "mp3/mp3_player.h"
#include "mp3/rate_stage.h"

namespace {

using namespace trovela;

std::string Fixture(const char* name) {
    return std::string(TROVELA_SOURCE_DIR) + "/tests/data/" + name;
}

// Decodes the whole file through the chain once per iteration. `eq`: every band at +6 dB
// (the equalizer's worst case) or flat; `pitch` other than 1000 resamples harder.
void RunChain(benchmark::State& state, const char* file, bool eq, bool effects, int pitch) {
    Mp3FilterSettings().VocalRemove = effects;
    SetMp3Echo(effects);
    TEqualizerTable table{};
    if (eq)
        for (int b = 0; b < TEqualizer::Bands; ++b) table[b] = table[32 + b] = 64;
    std::vector<std::int16_t> block(2 * 1152);
    double audioSeconds = 0;
    for (auto _ : state) {
        TDecodeError error{};
        auto decoder = OpenAudioDecoder(Fixture(file), error);
        if (decoder == nullptr) {
            state.SkipWithError(DecodeErrorText(error));
            return;
        }
        TEqualizer equalizer;
        equalizer.Set(table, decoder->Rate());
        TMp3EffectFilter filter;
        TRateStage rates(44100, 1152);  // the player's output rate
        std::size_t frames = 0;
        while (true) {
            const long got = decoder->Read(block.data(), 1152);
            if (got <= 0) break;
            const auto n = static_cast<std::size_t>(got);
            equalizer.Process(block.data(), n);
            const int rate = filter.Write(block.data(), n, decoder->Rate());
            benchmark::DoNotOptimize(rates.Process(block.data(), n, rate, pitch));
            frames += n;
        }
        audioSeconds += static_cast<double>(frames) / decoder->Rate();
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    Mp3FilterSettings().VocalRemove = false;
    SetMp3Echo(false);
}

void BM_Mp3DecodeOnly(benchmark::State& state) {
    std::vector<std::int16_t> block(2 * 1152);
    double audioSeconds = 0;
    for (auto _ : state) {
        TDecodeError error{};
        auto decoder = OpenAudioDecoder(Fixture("tone-440-stereo.mp3"), error);
        std::size_t frames = 0;
        long got = 0;
        while ((got = decoder->Read(block.data(), 1152)) > 0) frames += static_cast<std::size_t>(got);
        audioSeconds += static_cast<double>(frames) / decoder->Rate();
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_Mp3Chain(benchmark::State& state) { RunChain(state, "tone-440-stereo.mp3", false, false, 1000); }
BENCHMARK(BM_Mp3Chain)->Unit(benchmark::kMillisecond);
void BM_Mp3ChainEqEffectsPitch(benchmark::State& state) { RunChain(state, "tone-440-stereo.mp3", true, true, 1250); }
BENCHMARK(BM_Mp3ChainEqEffectsPitch)->Unit(benchmark::kMillisecond);
void BM_OggChain(benchmark::State& state) { RunChain(state, "tone-440-stereo.ogg", false, false, 1000); }
BENCHMARK(BM_OggChain)->Unit(benchmark::kMillisecond);

// The output filter alone on a second of stereo, echo and vocal removal on.
void BM_EffectFilter(benchmark::State& state) {
    std::vector<std::int16_t> samples(2 * 44100, 1234);
    Mp3FilterSettings().VocalRemove = true;
    SetMp3Echo(true);
    TMp3EffectFilter filter;
    for (auto _ : state) {
        for (std::size_t at = 0; at < 44100; at += 1152)
            benchmark::DoNotOptimize(filter.Write(samples.data() + 2 * at, std::min<std::size_t>(1152, 44100 - at), 44100));
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Mp3FilterSettings().VocalRemove = false;
    SetMp3Echo(false);
}
BENCHMARK(BM_EffectFilter)->Unit(benchmark::kMicrosecond);

// The key and tempo change on a second of a two-tone stereo signal, in MP3-frame blocks:
// cpu_per_audio_s is the share of one core it takes to keep up (aim: under 0.05 at +3
// semitones). Arguments: semitones, tempo percent, engine (1 finer, 0 faster).
void BM_KeyTempo(benchmark::State& state) {
    const auto key = static_cast<int>(state.range(0));
    const auto tempo = static_cast<int>(state.range(1));
    const bool finer = state.range(2) != 0;
    std::vector<std::int16_t> second(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i) {
        const double t = static_cast<double>(i) / 44100;
        second[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * t));
        second[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * 660 * t));
    }
    // A load limit never reached: the engine measured stays.
    TKeyTempoStage stage(44100, 1152,
                         finer ? TKeyTempoStage::TEngine::Finer : TKeyTempoStage::TEngine::Faster,
                         100.0);
    stage.SetKey(key);
    stage.SetTempo(tempo);
    for (auto _ : state) {
        for (std::size_t at = 0; at < 44100; at += 1152)
            benchmark::DoNotOptimize(stage.Process(second.data() + 2 * at, std::min<std::size_t>(1152, 44100 - at)));
    }
    // Seconds of CPU per second of audio in: the iteration's CPU time is that.
    state.counters["cpu_per_audio_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(finer ? "finer engine" : "faster engine");
}
BENCHMARK(BM_KeyTempo)
    ->ArgNames({"key", "tempo", "finer"})
    ->Args({3, 100, 1})
    ->Args({3, 100, 0})
    ->Args({0, 80, 1})
    ->Args({-6, 150, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
