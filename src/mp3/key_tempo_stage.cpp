/*
 * Runs 16-bit stereo blocks through one of two real-time Rubber Band stretchers to change key and
 * tempo. A setter or Reset only marks the stage dirty; the next active Process calls Restart,
 * which sets the ratios and primes the stretcher with silence. Process then splits the block into
 * float channels, feeds them in, and has Retrieve drop the start delay and interleave the result
 * into FOut. Drain uses the same path at the end of a stream, relying on the frame counts kept
 * since the last restart. Process also times the finer engine and changes to the faster one when
 * the load is too high.
 */
#include "mp3/key_tempo_stage.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace trovela {

namespace {

using RubberBand::RubberBandStretcher;

// Room for the output of one block at the slowest tempo, with what the stretcher held.
constexpr std::size_t kOutputFactor = 4;

// The upper bound is one step below 1.0 because 1.0 * 32768 = 32768 does not fit in 16 bits; the
// bound itself gives 32767, and -1.0 gives -32768.
std::int16_t ToSample(float value) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(value, -1.0f, 32767.0f / 32768.0f) *
                                                32768.0f));
}

}  // namespace

TKeyTempoStage::TKeyTempoStage(int sampleRate, std::size_t maxFrames, TEngine engine,
                               double maxLoad)
    : FSampleRate(sampleRate),
      FMaxFrames(std::max<std::size_t>(maxFrames, 1)),
      FEngine(engine),
      FMaxLoad(maxLoad) {
    // R3 with its short window costs about a third of its standard one and keeps its sound
    // on voices; R2 resamples the pitch the cheap way. Both are made now: the decoding
    // thread changes engines without allocating.
    const RubberBandStretcher::Options common =
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionChannelsTogether;
    const auto rate = static_cast<std::size_t>(sampleRate);
    FFinerStretcher = std::make_unique<RubberBandStretcher>(
        rate, 2,
        common | RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowShort,
        1.0, 1.0);
    FFasterStretcher = std::make_unique<RubberBandStretcher>(
        rate, 2,
        common | RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionPitchHighSpeed,
        1.0, 1.0);
    std::size_t pad = FMaxFrames;
    for (RubberBandStretcher* s : {FFinerStretcher.get(), FFasterStretcher.get()}) {
        // The library must be told the largest block it will get before processing starts, so
        // Restart, Process and Drain all keep their process calls within FMaxFrames.
        s->setMaxProcessSize(FMaxFrames);
        pad = std::max(pad, s->getPreferredStartPad());
    }
    FStretcher = engine == TEngine::Finer ? FFinerStretcher.get() : FFasterStretcher.get();
    FLeft.assign(pad, 0.0f);
    FRight.assign(pad, 0.0f);
    // At tempo 50 a block of n frames yields about 2n, which leaves as much again for frames the
    // stretcher had held back.
    FOutLeft.assign(FMaxFrames * kOutputFactor, 0.0f);
    FOutRight.assign(FMaxFrames * kOutputFactor, 0.0f);
    FOut.assign(FMaxFrames * kOutputFactor * 2, 0);
}

// Defined here because unique_ptr needs the complete stretcher type to delete it, and the header
// only declares that type.
TKeyTempoStage::~TKeyTempoStage() = default;

void TKeyTempoStage::SetKey(int semitones) {
    const int key = std::clamp(semitones, kMinKey, kMaxKey);
    // An unchanged key must not set FDirty: the player calls both setters before each block, and a
    // restart each time would throw away the sound held.
    if (key == FKey) return;
    FKey = key;
    FDirty = true;
}

void TKeyTempoStage::SetTempo(int percent) {
    const int tempo = std::clamp(percent, kMinTempo, kMaxTempo);
    if (tempo == FTempo) return;
    FTempo = tempo;
    FDirty = true;
}

void TKeyTempoStage::Reset() { FDirty = true; }

// Both ratios are set before the pad and the delay are asked for, as these can depend on them. Key
// 6 gives a pitch scale of 2^0.5, about 1.414; tempo 50 gives a time ratio of 2.0, twice as many
// frames out.
void TKeyTempoStage::Restart() {
    FDirty = false;
    FFramesIn = FFramesOut = 0;
    FStretcher->reset();
    FStretcher->setPitchScale(std::pow(2.0, FKey / 12.0));
    FStretcher->setTimeRatio(100.0 / FTempo);
    // Silence first, and the delay it causes dropped from the output, so the first frame
    // out is the first frame in.
    std::size_t pad = FStretcher->getPreferredStartPad();
    std::fill(FLeft.begin(), FLeft.end(), 0.0f);
    std::fill(FRight.begin(), FRight.end(), 0.0f);
    while (pad > 0) {
        const std::size_t n = std::min(pad, FMaxFrames);
        const float* in[2] = {FLeft.data(), FRight.data()};
        FStretcher->process(in, n, false);
        pad -= n;
    }
    FToTrim = FStretcher->getStartDelay();
}

// Collects what is ready until the stretcher has no more or the buffers are full; any rest stays
// in the stretcher for the next call. With FToTrim at 1000 and two chunks of 600, the first is
// dropped whole and the second loses 400, so 200 frames are returned.
std::size_t TKeyTempoStage::Retrieve() {
    std::size_t out = 0;
    const std::size_t capacity = FOutLeft.size();
    for (;;) {
        const int ready = FStretcher->available();
        if (ready <= 0 || out >= capacity) break;
        const std::size_t n = std::min(static_cast<std::size_t>(ready), capacity - out);
        float* dest[2] = {FOutLeft.data() + out, FOutRight.data() + out};
        const std::size_t got = FStretcher->retrieve(dest, n);
        if (got == 0) break;
        // The start delay's frames are dropped as they come.
        const std::size_t trim = std::min(FToTrim, got);
        FToTrim -= trim;
        if (trim > 0) {
            // The ranges may overlap, which std::copy allows here because the destination begins
            // before the source.
            std::copy(FOutLeft.begin() + static_cast<std::ptrdiff_t>(out + trim),
                      FOutLeft.begin() + static_cast<std::ptrdiff_t>(out + got),
                      FOutLeft.begin() + static_cast<std::ptrdiff_t>(out));
            std::copy(FOutRight.begin() + static_cast<std::ptrdiff_t>(out + trim),
                      FOutRight.begin() + static_cast<std::ptrdiff_t>(out + got),
                      FOutRight.begin() + static_cast<std::ptrdiff_t>(out));
        }
        out += got - trim;
    }
    for (std::size_t i = 0; i < out; ++i) {
        FOut[2 * i] = ToSample(FOutLeft[i]);
        FOut[2 * i + 1] = ToSample(FOutRight[i]);
    }
    return out;
}

std::size_t TKeyTempoStage::Process(const std::int16_t* samples, std::size_t frames) {
    frames = std::min(frames, FMaxFrames);
    if (!Active()) {
        std::copy(samples, samples + 2 * frames, FOut.begin());
        FDirty = true;  // the next change starts from a clean stretcher
        return frames;
    }
    if (FDirty) Restart();
    // Timing starts after Restart, so the cost of feeding the start padding does not count towards
    // the load.
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < frames; ++i) {
        FLeft[i] = static_cast<float>(samples[2 * i]) / 32768.0f;
        FRight[i] = static_cast<float>(samples[2 * i + 1]) / 32768.0f;
    }
    const float* in[2] = {FLeft.data(), FRight.data()};
    FStretcher->process(in, frames, false);
    FFramesIn += frames;
    const std::size_t got = Retrieve();
    FFramesOut += got;
    if (FEngine == TEngine::Finer) {
        FBusyNs += std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - started)
                       .count();
        FTimedFrames += frames;
        // At 44100 Hz the check comes after 88200 input frames; 1.1 s of work for those 2 s is a
        // load of 0.55, above the default limit of 0.5. Both sums then start again from zero.
        if (FTimedFrames >= 2 * static_cast<std::uint64_t>(FSampleRate)) {
            const double load = static_cast<double>(FBusyNs) * 1e-9 /
                                (static_cast<double>(FTimedFrames) / FSampleRate);
            if (load > FMaxLoad) {
                FEngine = TEngine::Faster;
                FStretcher = FFasterStretcher.get();
                // The faster stretcher has not been given the current key and tempo or its
                // padding, so it must go through Restart before its first block.
                FDirty = true;
            }
            FBusyNs = 0;
            FTimedFrames = 0;
        }
    }
    return got;
}

// Called repeatedly until it returns 0, with each block read from Output() before the next call.
// The silence fed here is not added to FFramesIn, so the target stays fixed: 44100 frames in at
// tempo 150 give 29400 out in total.
std::size_t TKeyTempoStage::Drain() {
    if (!Active() || FDirty) return 0;
    const auto expected = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(FFramesIn) * 100.0 / FTempo));
    // The stretcher keeps its latency's worth of sound until more comes: silence pushes it
    // out, and what follows it is cut at the length the input gives.
    std::fill(FLeft.begin(), FLeft.end(), 0.0f);
    std::fill(FRight.begin(), FRight.end(), 0.0f);
    // The limit on tries ends the loop even if the stretcher keeps giving nothing. The test on
    // FFramesOut also keeps the unsigned subtraction below from wrapping.
    for (int tries = 0; tries < 64 && FFramesOut < expected; ++tries) {
        const float* in[2] = {FLeft.data(), FRight.data()};
        FStretcher->process(in, FMaxFrames, false);
        const std::size_t got = std::min<std::uint64_t>(Retrieve(), expected - FFramesOut);
        FFramesOut += got;
        if (got > 0) return got;
    }
    return 0;
}

}  // namespace trovela
