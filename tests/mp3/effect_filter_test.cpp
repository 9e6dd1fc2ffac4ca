/*
 * Checks the effect filter sample by sample: gain, vocal removal, the rate it declares and the
 * crossed echo. The tests change the program-wide settings, make a filter, push interleaved stereo
 * frames through Write, which alters them in place, and compare the result. The echo's write index
 * is shared between filters and carries over from test to test, so it is read first and checked
 * relative to that start, while each filter has a ring of its own.
 */
#include "mp3/effect_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "mp3/mp3_player.h"

namespace trovela {
namespace {

// Every test starts from the settings a fresh program has.
class EffectFilterTest : public testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The settings are one shared object, so a value left by one test would leak into the next.
    // The echo write index is not reset here.
    static void Reset() {
        TMp3FilterSettings& s = Mp3FilterSettings();
        s.EffectGain = 100;
        s.VocalRemove = false;
        s.VocalAmount = 100;
        SetMp3Echo(false);
        s.EchoSpeedLevel = 100;
    }
};

struct TFrameCase {
    const char* what;
    int gain;
    bool vocalRemove;
    int vocalAmount;
    std::int16_t left, right;
    std::int16_t wantLeft, wantRight;
};

TEST_F(EffectFilterTest, GainAndVocalRemovalAsIntegerArithmetic) {
    // After the gain, L and R are cut to 16 bits; then a = L * amount / 100, b = R * amount / 100,
    // and the outputs are L - b and R - a, cut to 16 bits again. In "full range wraps" 65534
    // becomes -2 and -65536 becomes 0.
    const TFrameCase cases[] = {
        {"unity", 100, false, 100, 1000, -1000, 1000, -1000},
        {"half truncates toward zero", 50, false, 100, 3, -3, 1, -1},
        {"silence", 0, false, 100, 32767, -32768, 0, 0},
        {"double", 200, false, 100, 12000, -12000, 24000, -24000},
        // 40000 does not fit 16 bits: its low 16 bits are -25536.
        {"double wraps", 200, false, 100, 20000, -20000, -25536, 25536},
        {"full range wraps", 200, false, 100, 32767, -32768, -2, 0},
        {"centre removed", 100, true, 100, 1000, 1000, 0, 0},
        {"one side left", 100, true, 100, 1000, 0, 1000, -1000},
        // a = 700 * 50 / 100 = 350, b = 300 * 50 / 100 = 150.
        {"half removal", 100, true, 50, 700, 300, 550, -50},
        // 500 and -499 after the gain.
        {"removal after gain", 50, true, 100, 1001, -999, 999, -999},
        // After the gain both are -25536; L - b = 0.
        {"removal of wrapped", 200, true, 100, 20000, 20000, 0, 0},
        // L = 30000 - (-30000) = 60000, which wraps to -5536.
        {"removal wraps", 100, true, 100, 30000, -30000, -5536, 5536},
        {"no removal at 0", 100, true, 0, 1234, -4321, 1234, -4321},
    };
    for (const TFrameCase& c : cases) {
        Mp3FilterSettings().EffectGain = c.gain;
        Mp3FilterSettings().VocalRemove = c.vocalRemove;
        Mp3FilterSettings().VocalAmount = c.vocalAmount;
        TMp3EffectFilter filter;
        std::int16_t frame[2] = {c.left, c.right};
        filter.Write(frame, 1, 44100);
        EXPECT_EQ(frame[0], c.wantLeft) << c.what;
        EXPECT_EQ(frame[1], c.wantRight) << c.what;
    }
}

// The percentage is truncated, not rounded: 22050 * 133 / 100 = 29326.5 gives 29326, and 11025 *
// 51 / 100 = 5622.75 gives 5622.
TEST_F(EffectFilterTest, TheDeclaredRateFollowsTheEchoSpeedWithEchoOnOrOff) {
    const struct {
        int speed;
        bool echo;
        int rate;
        int want;
    } cases[] = {
        {100, false, 44100, 44100}, {200, false, 44100, 88200}, {50, false, 44100, 22050},
        {200, true, 44100, 88200},  {75, false, 44100, 33075},  {133, false, 22050, 29326},
        {51, false, 11025, 5622},
    };
    for (const auto& c : cases) {
        Mp3FilterSettings().EchoSpeedLevel = c.speed;
        SetMp3Echo(c.echo);
        TMp3EffectFilter filter;
        std::int16_t frame[2] = {0, 0};
        EXPECT_EQ(filter.Write(frame, 1, c.rate), c.want) << c.speed;
        // A block without frames still has to answer with the scaled rate, not with 0 or the rate
        // passed in.
        EXPECT_EQ(filter.Write(frame, 0, c.rate), c.want) << "empty block, speed " << c.speed;
    }
}

// Runs `frames` frames of silence, the given frame first; gives the outputs.
std::vector<std::int16_t> FilterFrames(TMp3EffectFilter& filter, std::int16_t left, std::int16_t right,
                              std::size_t frames) {
    // Needs at least one frame, because the first one is written without a check.
    std::vector<std::int16_t> samples(2 * frames, 0);
    samples[0] = left;
    samples[1] = right;
    // In uneven blocks, as the decoder gives them.
    for (std::size_t at = 0; at < frames;) {
        // Blocks run from 1000 to 1150 frames (at 1000 the next is 1000 + 94), and the last is cut
        // to what remains. The output must not depend on where a block ends.
        const std::size_t n = std::min<std::size_t>(frames - at, 1000 + at % 151);
        filter.Write(samples.data() + 2 * at, n, 44100);
        at += n;
    }
    return samples;
}

// For 1000, 2000 at speed 50: halving gives 500, 1000. After 7000 frames the left is 1000 * 50 /
// 200 = 250 and the right 500 * 50 / 200 = 125. After 7000 more they cross again: 125 * 50 / 200 =
// 31 and 250 * 50 / 200 = 62, both truncated.
TEST_F(EffectFilterTest, EchoComesBackCrossedAfter7000FramesAndFeedsBack) {
    const struct {
        int speed;
        std::int16_t left, right;
        // Output of the first frame, then of frames 7000 and 14000 after it.
        std::int16_t first[2], second[2], third[2];
    } cases[] = {
        // Halved at once; then the right comes back on the left at speed / 200.
        {100, 1000, 2000, {500, 1000}, {500, 250}, {125, 250}},
        {200, 1000, 2000, {500, 1000}, {1000, 500}, {500, 1000}},
        {50, 1000, 2000, {500, 1000}, {250, 125}, {31, 62}},
        {100, -3, 3, {-1, 1}, {0, 0}, {0, 0}},
        {100, -1001, 1001, {-500, 500}, {250, -250}, {-125, 125}},
    };
    for (const auto& c : cases) {
        Mp3FilterSettings().EchoSpeedLevel = c.speed;
        SetMp3Echo(true);
        TMp3EffectFilter filter;
        const std::size_t start = TMp3EffectFilter::EchoWriteIndex();
        EXPECT_EQ(start % 2, 0u);
        // 14001 frames, so that the frame at index 14000, the second echo, is still in the output.
        const std::vector<std::int16_t> out = FilterFrames(filter, c.left, c.right, 14001);
        EXPECT_EQ(out[0], c.first[0]) << c.speed << " " << c.left;
        EXPECT_EQ(out[1], c.first[1]) << c.speed << " " << c.left;
        EXPECT_EQ(out[2 * 7000], c.second[0]) << c.speed << " " << c.left;
        EXPECT_EQ(out[2 * 7000 + 1], c.second[1]) << c.speed << " " << c.left;
        EXPECT_EQ(out[2 * 14000], c.third[0]) << c.speed << " " << c.left;
        EXPECT_EQ(out[2 * 14000 + 1], c.third[1]) << c.speed << " " << c.left;
        // Nothing in between: the delay is exactly 7000 frames.
        for (std::size_t i = 1; i < 7000; ++i) ASSERT_EQ(out[2 * i], 0) << i;
        // The ring holds 14000 samples, two per frame, so 28002 samples leave the index 2 past its
        // start.
        EXPECT_EQ(TMp3EffectFilter::EchoWriteIndex(), (start + 2 * 14001) % 14000);
        // Makes the next case's SetMp3Echo(true) a real change from off to on.
        SetMp3Echo(false);
    }
}

TEST_F(EffectFilterTest, SwitchingEchoOnClearsTheRingButKeepsTheWriteIndex) {
    SetMp3Echo(true);
    TMp3EffectFilter filter;
    FilterFrames(filter, 8000, 8000, 10);
    const std::size_t index = TMp3EffectFilter::EchoWriteIndex();
    // Off, then on again between two blocks: what was stored must not come back.
    SetMp3Echo(false);
    SetMp3Echo(true);
    // 7000 frames of silence read the whole ring once, so a leftover of the 8000s would show up
    // somewhere.
    const std::vector<std::int16_t> out = FilterFrames(filter, 0, 0, 7000);
    for (std::int16_t sample : out) ASSERT_EQ(sample, 0);
    for (std::int16_t sample : filter.EchoRing()) ASSERT_EQ(sample, 0);
    EXPECT_EQ(TMp3EffectFilter::EchoWriteIndex(), (index + 2 * 7000) % 14000);

    // A new filter (a new song) starts at the shared index, with an empty ring.
    const std::size_t before = TMp3EffectFilter::EchoWriteIndex();
    TMp3EffectFilter next;
    FilterFrames(next, 2, 2, 1);
    EXPECT_EQ(TMp3EffectFilter::EchoWriteIndex(), (before + 2) % 14000);
    // The left sample 2 is halved to 1 and stored at the index the filter started from.
    EXPECT_EQ(next.EchoRing()[before], 1);
}

TEST_F(EffectFilterTest, EchoOffLeavesTheRingAndIndexAlone) {
    TMp3EffectFilter filter;
    const std::size_t index = TMp3EffectFilter::EchoWriteIndex();
    // 9000 frames is longer than the 7000-frame delay, so a filter that stored samples anyway
    // would have moved the index.
    const std::vector<std::int16_t> out = FilterFrames(filter, 1234, -1234, 9000);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], -1234);
    EXPECT_EQ(TMp3EffectFilter::EchoWriteIndex(), index);
    for (std::int16_t sample : filter.EchoRing()) ASSERT_EQ(sample, 0);
}

}  // namespace
}  // namespace trovela
