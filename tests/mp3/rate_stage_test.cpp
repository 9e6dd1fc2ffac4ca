#include "mp3/rate_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace trovela {
namespace {

// Frames out of the stage for `frames` frames of a tone in decoder-sized blocks.
std::size_t Resample(TRateStage& stage, std::size_t frames, int rate, int pitch,
                     std::vector<std::int16_t>* out = nullptr, float left = 1, float right = 1) {
    std::vector<std::int16_t> block(2 * 1152);
    std::size_t made = 0;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min<std::size_t>(1152, frames - done);
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::int16_t>(
                std::lround(10000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(done + i) / rate)));
            block[2 * i] = v;
            block[2 * i + 1] = v;
        }
        const std::size_t got = stage.Process(block.data(), n, rate, pitch, left, right);
        if (out != nullptr) out->insert(out->end(), stage.Output(), stage.Output() + 2 * got);
        made += got;
        done += n;
    }
    return made;
}

TEST(RateStageTest, OutputLengthFollowsTheDeclaredRateAndPitch) {
    const struct {
        int rate;
        int pitch;
        std::size_t inFrames;
        double wantFrames;
    } cases[] = {
        {48000, 1000, 48000, 48000},       // the output's own rate: as long as it was
        {44100, 1000, 44100, 48000},       // a second stays a second
        {44100, 1500, 44100, 32000},       // half again as fast
        {44100, 500, 44100, 96000},        // half the speed
        {88200, 1000, 88200, 48000},       // echo speed 200 doubles the declared rate
        {22050, 1000, 44100, 96000},       // echo speed 50 halves it
        {11025, 500, 11025, 96000},
    };
    for (const auto& c : cases) {
        TRateStage stage(48000, 1152);
        const std::size_t made = Resample(stage, c.inFrames, c.rate, c.pitch);
        // The converter's filter keeps a few dozen frames back.
        EXPECT_NEAR(static_cast<double>(made), c.wantFrames, c.wantFrames * 0.005 + 64)
            << c.rate << " at pitch " << c.pitch;
    }
}

TEST(RateStageTest, TheRatioMayChangeBetweenBlocks) {
    TRateStage stage(48000, 1152);
    const std::size_t first = Resample(stage, 44100, 44100, 1000);
    const std::size_t second = Resample(stage, 44100, 44100, 1500);
    const std::size_t third = Resample(stage, 44100, 44100, 500);
    EXPECT_NEAR(static_cast<double>(first + second + third), 48000.0 + 32000 + 96000, 600);
}

TEST(RateStageTest, GainsScaleEachChannelAndPitchKeepsTheToneShape) {
    TRateStage stage(48000, 1152);
    std::vector<std::int16_t> out;
    Resample(stage, 44100, 44100, 1000, &out, 0.5f, 0.0f);
    ASSERT_GT(out.size(), 2u * 40000);
    int peak = 0;
    int rightPeak = 0;
    int crossings = 0;
    for (std::size_t i = 2 * 1000; i < out.size(); i += 2) {
        peak = std::max(peak, std::abs(int{out[i]}));
        rightPeak = std::max(rightPeak, std::abs(int{out[i + 1]}));
        crossings += out[i - 2] < 0 && out[i] >= 0;
    }
    EXPECT_NEAR(peak, 5000, 100);
    EXPECT_EQ(rightPeak, 0);
    // 440 Hz stays 440 Hz at pitch 1000.
    const double seconds = static_cast<double>(out.size() / 2 - 1000) / 48000.0;
    EXPECT_NEAR(crossings / seconds, 440, 5);
}

TEST(RateStageTest, AtTheOutputsOwnRateSamplesPassUntouchedAndResamplingResumesCleanly) {
    TRateStage stage(44100, 1152);
    std::vector<std::int16_t> block(2 * 1152);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i * 37 - 20000);
    ASSERT_EQ(stage.Process(block.data(), 1152, 44100, 1000), 1152u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), stage.Output()));
    // Half gain on the left only.
    ASSERT_EQ(stage.Process(block.data(), 1152, 44100, 1000, 0.5f, 1.0f), 1152u);
    EXPECT_EQ(stage.Output()[2 * 10], static_cast<std::int16_t>(std::lrint(block[2 * 10] * 0.5)));
    EXPECT_EQ(stage.Output()[2 * 10 + 1], block[2 * 10 + 1]);
    // Out of the bypass and back into resampling: lengths follow the ratio again.
    std::vector<std::int16_t> out;
    const std::size_t made = Resample(stage, 44100, 44100, 1500, &out);
    EXPECT_NEAR(static_cast<double>(made), 29400, 200);
}

}  // namespace
}  // namespace trovela
