// The key and tempo change: a tone comes out at the pitch and length asked for, and at key 0
// and tempo 100 % nothing changes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mp3/key_tempo_stage.h"

namespace trovela {
namespace {

constexpr int kRate = 44100;
constexpr std::size_t kBlock = 1152;  // an MP3 frame

std::vector<std::int16_t> Tone(double hz, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<std::int16_t>(
            std::lrint(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate)));
        out[2 * i] = out[2 * i + 1] = s;
    }
    return out;
}

// The whole input through the stage in blocks, then the rest drained.
std::vector<std::int16_t> Through(TKeyTempoStage& stage, const std::vector<std::int16_t>& in) {
    std::vector<std::int16_t> out;
    const std::size_t frames = in.size() / 2;
    for (std::size_t at = 0; at < frames; at += kBlock) {
        const std::size_t n = std::min(kBlock, frames - at);
        const std::size_t got = stage.Process(in.data() + 2 * at, n);
        out.insert(out.end(), stage.Output(), stage.Output() + 2 * got);
    }
    for (std::size_t got; (got = stage.Drain()) > 0;)
        out.insert(out.end(), stage.Output(), stage.Output() + 2 * got);
    return out;
}

// The frequency of the left channel between two shares of its length, by its rising zero
// crossings (interpolated).
double Frequency(const std::vector<std::int16_t>& s, double from = 0.2, double to = 0.8) {
    const std::size_t frames = s.size() / 2;
    const auto a = static_cast<std::size_t>(from * static_cast<double>(frames));
    const auto b = static_cast<std::size_t>(to * static_cast<double>(frames));
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        const double x0 = s[2 * (i - 1)], x1 = s[2 * i];
        if (x0 < 0 && x1 >= 0) {
            const double at = static_cast<double>(i - 1) + (-x0) / (x1 - x0);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

TEST(KeyTempoStageTest, KeyAndTempoChangeThePitchAndLengthAskedFor) {
    struct Case {
        int key, tempo;
        double ratio;   // frequency out / in
        double length;  // length out / in
    };
    const Case cases[] = {
        {2, 100, std::pow(2.0, 2 / 12.0), 1.0},   {-3, 100, std::pow(2.0, -3 / 12.0), 1.0},
        {6, 100, std::pow(2.0, 6 / 12.0), 1.0},   {0, 80, 1.0, 1.25},
        {0, 150, 1.0, 1 / 1.5},                   {-2, 50, std::pow(2.0, -2 / 12.0), 2.0},
    };
    const std::vector<std::int16_t> tone = Tone(440, 3.0);
    for (const Case& c : cases) {
        for (const auto engine : {TKeyTempoStage::TEngine::Finer, TKeyTempoStage::TEngine::Faster}) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << ", tempo " << c.tempo
                                            << (engine == TKeyTempoStage::TEngine::Finer ? ", finer" : ", faster"));
            // A load limit no machine reaches: the engine under test stays.
            TKeyTempoStage stage(kRate, kBlock, engine, 100.0);
            stage.SetKey(c.key);
            stage.SetTempo(c.tempo);
            const std::vector<std::int16_t> out = Through(stage, tone);
            EXPECT_NEAR(Frequency(out), 440 * c.ratio, 440 * c.ratio * 0.01);
            // The tone lasts as long as asked: its last loud frame, not the drained length
            // (which is cut at the expected length and could end in silence).
            std::size_t lastLoud = 0;
            for (std::size_t i = 0; i < out.size(); i += 2)
                if (std::abs(out[i]) > 3000) lastLoud = i;
            EXPECT_NEAR(static_cast<double>(lastLoud) / static_cast<double>(tone.size()),
                        c.length, 0.02 * c.length);
            EXPECT_NEAR(static_cast<double>(out.size()) / static_cast<double>(tone.size()),
                        c.length, 0.02 * c.length);
            // Aligned: the tone starts at the start, not after the stretcher's delay.
            double early = 0;
            for (std::size_t i = 0; i < 2 * 2205; ++i) early = std::max(early, std::abs(1.0 * out[i]));
            EXPECT_GT(early, 3000);
        }
    }
}

TEST(KeyTempoStageTest, TheFinerEngineGivesWayToTheFasterWhenItCannotKeepUp) {
    const std::vector<std::int16_t> tone = Tone(440, 5.0);
    struct Case {
        double maxLoad;
        TKeyTempoStage::TEngine after;
    };
    const Case cases[] = {
        {100.0, TKeyTempoStage::TEngine::Finer},  // it always keeps up
        {1e-6, TKeyTempoStage::TEngine::Faster},  // it never does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLoad);
        TKeyTempoStage stage(kRate, kBlock, TKeyTempoStage::TEngine::Finer, c.maxLoad);
        stage.SetKey(2);
        const std::vector<std::int16_t> out = Through(stage, tone);
        EXPECT_EQ(stage.Engine(), c.after);
        // The sound goes on at the shifted pitch after the change, to about the same length
        // (the change drops the finer engine's latency once).
        EXPECT_NEAR(Frequency(out, 0.6, 0.95), 440 * std::pow(2.0, 2 / 12.0), 440 * 0.012);
        EXPECT_NEAR(static_cast<double>(out.size()) / static_cast<double>(tone.size()), 1.0, 0.03);
    }
}

TEST(KeyTempoStageTest, UnchangedKeyAndTempoPassTheSoundThroughAsItIs) {
    const std::vector<std::int16_t> tone = Tone(330, 0.5);
    TKeyTempoStage stage(kRate, kBlock);
    EXPECT_FALSE(stage.Active());
    EXPECT_TRUE(Through(stage, tone) == tone);
    // Back to neutral after a change: untouched again, without delay.
    stage.SetKey(3);
    Through(stage, tone);
    stage.SetKey(0);
    EXPECT_TRUE(Through(stage, tone) == tone);
}

TEST(KeyTempoStageTest, ValuesOutsideTheRangesAreClamped) {
    TKeyTempoStage stage(kRate, kBlock);
    stage.SetKey(9);
    stage.SetTempo(10);
    EXPECT_EQ(stage.Key(), 6);
    EXPECT_EQ(stage.Tempo(), 50);
    stage.SetKey(-12);
    stage.SetTempo(400);
    EXPECT_EQ(stage.Key(), -6);
    EXPECT_EQ(stage.Tempo(), 150);
}

}  // namespace
}  // namespace trovela
