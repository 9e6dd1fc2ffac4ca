/*
 * Runs `OpenAudioDecoder` and the decoder it returns on short MP3 and Ogg tones and on damaged or
 * unsuitable files. A failed open gives a null decoder and an error code, while trouble met during
 * decoding shows in `Error()` once `Read` has stopped delivering. The tone tests drain a stream to
 * 16-bit stereo samples and compare length, position and measured pitch with known values. Files
 * that a test makes itself live in a temporary folder that exists for that test only.
 */
#include "mp3/audio_decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "common/read_stream.h"
#include "mp3/audio_test_data.h"

namespace trovela {
namespace {

using test::AudioFixture;
namespace fs = std::filesystem;

// Every frame of a stream, interleaved.
std::vector<std::int16_t> DecodeAll(TAudioDecoder& decoder) {
    std::vector<std::int16_t> samples;
    // `Read` counts in frames, and a frame is one left and one right sample, so 1000 frames need
    // room for 2000 values.
    std::vector<std::int16_t> block(2 * 1000);
    while (true) {
        const long got = decoder.Read(block.data(), 1000);
        // Ends the loop at the end of the stream and on a failure alike; a caller that must tell
        // them apart asks `Error()` afterwards.
        if (got <= 0) break;
        // A read may deliver fewer frames than asked for. The rest of the block then still holds
        // older samples, so only `2 * got` values are taken.
        samples.insert(samples.end(), block.begin(), block.begin() + 2 * got);
    }
    return samples;
}

// The frequency of a steady tone on one channel, from its rising zero crossings.
double ToneHz(const std::vector<std::int16_t>& samples, int channel, int rate) {
    int crossings = 0;
    const std::size_t frames = samples.size() / 2;
    // The first and last 10% are left out: encoder delay and padding.
    const std::size_t from = frames / 10;
    const std::size_t to = frames - frames / 10;
    // Starts one frame into the window so that the frame before it is inside too. A step from
    // below zero to zero or above counts once per period, even if a sample is exactly 0.
    for (std::size_t i = from + 1; i < to; ++i)
        if (samples[2 * (i - 1) + channel] < 0 && samples[2 * i + channel] >= 0) ++crossings;
    // The window has one pair of neighbours fewer than it has frames. For 88200 frames at 44100 Hz
    // it runs from 8820 to 79380, which is 70559 pairs; 704 crossings then give 704 * 44100 /
    // 70559, about 440 Hz.
    return crossings * static_cast<double>(rate) / static_cast<double>(to - from - 1);
}

// One fixture file with what its decoder must report and the pitch expected on each side. The file
// name also becomes the test's name, so it must be different in each row.
struct TStreamCase {
    const char* file;
    int rate;
    std::int64_t durationMs;
    TStreamInfo info;
    double leftHz;
    double rightHz;
};

// Encoder delay and padding: up to three frames of the shortest MPEG frame (576 samples).
constexpr std::int64_t PaddingMs = 80;

class StreamTest : public testing::TestWithParam<TStreamCase> {};

TEST_P(StreamTest, OpensWithItsInfoAndDecodesItsToneToTheEnd) {
    const TStreamCase& c = GetParam();
    // Starts as a failure, so the check for `None` below passes only if a successful open sets the
    // code itself.
    TDecodeError error = TDecodeError::CannotOpen;
    auto decoder = OpenAudioDecoder(AudioFixture(c.file), error);
    ASSERT_NE(decoder, nullptr) << DecodeErrorText(error);
    EXPECT_EQ(error, TDecodeError::None);
    EXPECT_EQ(decoder->Rate(), c.rate);
    // At 22050 Hz, three frames of 576 samples last 1728 / 22050 s, about 78 ms, which is why the
    // tolerance is 80.
    EXPECT_NEAR(decoder->DurationMs(), c.durationMs, PaddingMs);
    const TStreamInfo info = decoder->Info();
    EXPECT_EQ(info.Level, c.info.Level);
    EXPECT_EQ(info.Layer, c.info.Layer);
    EXPECT_EQ(info.Bitrate, c.info.Bitrate);
    EXPECT_EQ(info.Frequency, c.info.Frequency);
    EXPECT_EQ(info.Mode, c.info.Mode);

    const std::vector<std::int16_t> samples = DecodeAll(*decoder);
    EXPECT_EQ(decoder->Error(), TDecodeError::None);
    const auto frames = static_cast<std::int64_t>(samples.size() / 2);
    // Counts the frames really decoded, apart from the duration and position that the decoder
    // itself reports.
    EXPECT_NEAR(frames * 1000 / c.rate, c.durationMs, PaddingMs);
    EXPECT_NEAR(decoder->PositionMs(), c.durationMs, PaddingMs);
    // 3% of 440 Hz is about 13 Hz, far less than the gap to 660, so exchanged channels would fail
    // here.
    EXPECT_NEAR(ToneHz(samples, 0, c.rate), c.leftHz, c.leftHz * 0.03);
    EXPECT_NEAR(ToneHz(samples, 1, c.rate), c.rightHz, c.rightHz * 0.03);
    // The end stays the end.
    std::vector<std::int16_t> block(64);
    EXPECT_EQ(decoder->Read(block.data(), 32), 0);
}

std::string CaseName(const testing::TestParamInfo<TStreamCase>& info) {
    std::string name = info.param.file;
    // Test names in GoogleTest may hold only letters, digits and underscores:
    // "tone-440-stereo.mp3" becomes "tone_440_stereo_mp3". The extension stays in the name and
    // keeps the MP3 and Ogg versions of one tone apart.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StreamTest,
    testing::Values(
        // MPEG 1 layer III, 64 kbit/s joint stereo: 440 Hz left, 660 Hz right.
        TStreamCase{"tone-440-stereo.mp3", 44100, 2000, {1, 3, 64, 44100, 1}, 440, 660},
        // MPEG 2 layer III mono: the one channel comes out on both sides.
        TStreamCase{"tone-440-mono.mp3", 22050, 1000, {2, 3, 32, 22050, 3}, 440, 440},
        TStreamCase{"tone-440-stereo.ogg", 44100, 2000, {0, 0, 64, 44100, 0}, 440, 660}),
    CaseName);

TEST(AudioDecoderTest, MonoComesOutTheSameOnBothChannels) {
    TDecodeError error{};
    auto decoder = OpenAudioDecoder(AudioFixture("tone-440-mono.mp3"), error);
    ASSERT_NE(decoder, nullptr);
    const std::vector<std::int16_t> samples = DecodeAll(*decoder);
    // Without this, an empty result would pass, as the loop below would find no differences in it.
    ASSERT_GT(samples.size(), 1000u);
    std::size_t different = 0;
    for (std::size_t i = 0; i < samples.size(); i += 2) different += samples[i] != samples[i + 1];
    EXPECT_EQ(different, 0u);
}

class SeekTest : public testing::TestWithParam<const char*> {};

TEST_P(SeekTest, ReadsOnFromTheTimeSoughtAndBackAgain) {
    TDecodeError error{};
    auto decoder = OpenAudioDecoder(AudioFixture(GetParam()), error);
    ASSERT_NE(decoder, nullptr);
    std::vector<std::int16_t> block(2 * 4410);
    // Reads 100 ms at 44100 Hz first, so the seek starts from a decoder already in mid-stream.
    ASSERT_EQ(decoder->Read(block.data(), 4410), 4410);
    ASSERT_TRUE(decoder->SeekMs(1500));
    EXPECT_NEAR(decoder->PositionMs(), 1500, 30);
    const auto rest = static_cast<std::int64_t>(DecodeAll(*decoder).size() / 2);
    // The tones last 2000 ms, so about 500 ms must remain after 1500.
    EXPECT_NEAR(rest * 1000 / decoder->Rate(), 500, 60);
    // After the end, a seek back plays again; a time past the end is the end.
    ASSERT_TRUE(decoder->SeekMs(0));
    EXPECT_LT(decoder->PositionMs(), 30);
    EXPECT_GT(decoder->Read(block.data(), 4410), 0);
    ASSERT_TRUE(decoder->SeekMs(60'000));
    // A little sound may still come out: 2304 frames are two MPEG 1 layer III frames of 1152
    // samples, about 52 ms at 44100 Hz.
    EXPECT_LE(DecodeAll(*decoder).size() / 2, 2304u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekTest,
                         testing::Values("tone-440-stereo.mp3", "tone-440-stereo.ogg"),
                         [](const testing::TestParamInfo<const char*>& file) {
                             return std::string(file.param).ends_with(".ogg") ? "ogg" : "mp3";
                         });

class BadFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        FFolder = fs::temp_directory_path() /
                  ("trovela-decoder-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FFolder);
    }
    // Runs even when an assertion has ended the test early, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(FFolder); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = FFolder / name;
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the caller opens the path. An existing file of that name is overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path FFolder;
};

TEST_F(BadFileTest, FilesThatAreNoStreamGiveTheirError) {
    std::string noise(64 * 1024, '\0');
    // A fixed seed gives the same noise in every run.
    std::mt19937 random(12);
    for (char& c : noise) c = static_cast<char>(random() & 0x7f);  // never an MPEG sync byte
    const std::string fifo = (FFolder / "fifo.mp3").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The files are written while this table is being filled. The last one begins with "OggS", the
    // mark of an Ogg page, so looking at the first four bytes is not enough to accept a file.
    const struct {
        std::string path;
        TDecodeError error;
    } cases[] = {
        {(FFolder / "missing.mp3").string(), TDecodeError::CannotOpen},
        {FFolder.string(), TDecodeError::NotRegularFile},
        // A FIFO with no writer would block a reader for ever.
        {fifo, TDecodeError::NotRegularFile},
        {Write("empty.mp3", ""), TDecodeError::EmptyFile},
        {Write("words.mp3", "These are the words of a song, not its sound.\n"), TDecodeError::NotAudio},
        {Write("noise.mp3", noise), TDecodeError::NotAudio},
        {Write("notvorbis.ogg", "OggS" + std::string(200, '\x01')), TDecodeError::NotAudio},
    };
    for (const auto& c : cases) {
        // Set anew for each case; otherwise the code left by the case before could satisfy the
        // check.
        TDecodeError error = TDecodeError::None;
        EXPECT_EQ(OpenAudioDecoder(c.path, error), nullptr) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_STRNE(DecodeErrorText(error), "") << c.path;
    }
}

TEST_F(BadFileTest, ATruncatedMp3PlaysWhatItHasThenSaysItIsTruncated) {
    TDecodeError error{};
    auto decoder = OpenAudioDecoder(AudioFixture("tone-440-truncated.mp3"), error);
    ASSERT_NE(decoder, nullptr) << DecodeErrorText(error);
    EXPECT_NEAR(decoder->DurationMs(), 2000, 60);  // what its header promises
    const auto frames = static_cast<std::int64_t>(DecodeAll(*decoder).size() / 2);
    EXPECT_NEAR(frames * 1000 / decoder->Rate(), 1000, 100);
    // Has to come after the draining above: opening succeeds, and the missing half is only met
    // while decoding.
    EXPECT_EQ(decoder->Error(), TDecodeError::Truncated);
}

TEST_F(BadFileTest, AnMp3CutAtEveryFewBytesNeverCrashes) {
    std::ifstream in(AudioFixture("tone-440-stereo.mp3"), std::ios::binary);
    const std::string whole = test::ReadStream(in);
    ASSERT_GT(whole.size(), 1000u);
    // Cuts at 1, 998, 1995 bytes and so on, which fall at varying places within the MPEG frames.
    for (std::size_t size = 1; size < whole.size(); size += 997) {
        const std::string path = Write("cut.mp3", whole.substr(0, size));
        TDecodeError error{};
        auto decoder = OpenAudioDecoder(path, error);
        // A cut file may be refused or opened. A refusal must name an error, and an opened one
        // must come to an end within the tone's two seconds of frames.
        if (decoder == nullptr) {
            EXPECT_NE(error, TDecodeError::None) << size;
            continue;
        }
        const auto frames = DecodeAll(*decoder).size() / 2;
        EXPECT_LE(frames, 2u * 44100u) << size;
    }
}

TEST_F(BadFileTest, AHugeFileOfZerosIsRefusedWithoutReadingItAll) {
    const std::string path = (FFolder / "huge.mp3").string();
    { std::ofstream(path, std::ios::binary).put('\0'); }
    // The suffix is needed: 4 << 30 is 2 to the power 32, too large for an `int`.
    fs::resize_file(path, 4ULL << 30);  // sparse: 4 GB of zeros
    TDecodeError error{};
    EXPECT_EQ(OpenAudioDecoder(path, error), nullptr);
    EXPECT_EQ(error, TDecodeError::NotAudio);
}

}  // namespace
}  // namespace trovela
