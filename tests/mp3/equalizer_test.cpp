#include "mp3/equalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace trovela {
namespace {

constexpr int Rate = 44100;

// A second of a sine on both channels at a quarter of full scale.
std::vector<std::int16_t> Tone(double hz) {
    std::vector<std::int16_t> samples(2 * Rate);
    for (int i = 0; i < Rate; ++i) {
        const auto value = static_cast<std::int16_t>(
            std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * hz * i / Rate)));
        samples[2 * static_cast<std::size_t>(i)] = value;
        samples[2 * static_cast<std::size_t>(i) + 1] = value;
    }
    return samples;
}

// The level of one channel over the second half (after the filters settled).
double Rms(const std::vector<std::int16_t>& samples, int channel) {
    double sum = 0;
    const std::size_t frames = samples.size() / 2;
    for (std::size_t i = frames / 2; i < frames; ++i) {
        const double v = samples[2 * i + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(frames - frames / 2));
}

void Process(TEqualizer& equalizer, std::vector<std::int16_t>& samples) {
    for (std::size_t at = 0; at < samples.size() / 2; at += 1152)
        equalizer.Process(samples.data() + 2 * at, std::min<std::size_t>(1152, samples.size() / 2 - at));
}

TEST(EqualizerTest, AFlatTableLeavesEverySampleAsItWas) {
    std::vector<std::int16_t> samples(2 * 10000);
    std::mt19937 random(7);
    for (auto& s : samples) s = static_cast<std::int16_t>(random());
    TEqualizerTable flat{};
    // Bands 16 to 31 are not the equalizer's: set, they change nothing either.
    TEqualizerTable upperOnly{};
    for (int band = 16; band < 32; ++band) upperOnly[band] = upperOnly[32 + band] = 100;
    TEqualizerTable boosted{};
    boosted[5] = 90;
    for (const TEqualizerTable& table : {flat, upperOnly}) {
        TEqualizer equalizer;
        equalizer.Set(boosted, Rate);  // back to flat after a boost, too
        equalizer.Set(table, Rate);
        EXPECT_TRUE(equalizer.Flat());
        std::vector<std::int16_t> copy = samples;
        Process(equalizer, copy);
        EXPECT_EQ(copy, samples);
    }
}

TEST(EqualizerTest, ABandRaisesOrLowersItsOwnFrequencyOnItsOwnChannel) {
    // The band whose centre is nearest 1 kHz.
    int band = 0;
    for (int b = 0; b < TEqualizer::Bands; ++b)
        if (std::abs(std::log(TEqualizer::EqualizerFrequency(b) / 1000.0)) <
            std::abs(std::log(TEqualizer::EqualizerFrequency(band) / 1000.0)))
            band = b;
    const double centre = TEqualizer::EqualizerFrequency(band);
    const struct {
        std::int8_t value;
        double toneHz;
        double minRatio, maxRatio;
    } cases[] = {
        {127, centre, 3.5, 4.2},     // about +12 dB at the centre
        {64, centre, 1.9, 2.1},      // +6 dB
        {-128, centre, 0.23, 0.27},  // -12 dB
        {127, centre * 8, 0.95, 1.1},  // three octaves away: hardly touched
    };
    for (const auto& c : cases) {
        TEqualizerTable table{};
        table[static_cast<std::size_t>(band)] = c.value;  // left only
        TEqualizer equalizer;
        equalizer.Set(table, Rate);
        std::vector<std::int16_t> samples = Tone(c.toneHz);
        const double before = Rms(samples, 0);
        Process(equalizer, samples);
        const double ratio = Rms(samples, 0) / before;
        EXPECT_GT(ratio, c.minRatio) << int{c.value} << " at " << c.toneHz;
        EXPECT_LT(ratio, c.maxRatio) << int{c.value} << " at " << c.toneHz;
        EXPECT_EQ(Rms(samples, 1), before) << "the right channel has its own bands";
    }
}

TEST(EqualizerTest, ALoudBoostSaturatesInsteadOfWrapping) {
    TEqualizerTable table{};
    for (int band = 0; band < TEqualizer::Bands; ++band) table[band] = table[32 + band] = 127;
    TEqualizer equalizer;
    equalizer.Set(table, Rate);
    std::vector<std::int16_t> samples = Tone(1000);
    for (auto& s : samples) s = static_cast<std::int16_t>(s * 4);  // near full scale
    Process(equalizer, samples);
    // A wrapped sample would jump from one end of the range to the other.
    int jumps = 0;
    for (std::size_t i = 2; i < samples.size(); i += 2)
        jumps += std::abs(samples[i] - samples[i - 2]) > 40000;
    EXPECT_EQ(jumps, 0);
}

}  // namespace
}  // namespace trovela
