// Songs rendered to audio files: the forms agree on the samples, the mix is heard, a
// cancelled render leaves nothing behind and a wrong name is refused before any work.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "platform/devices/audio_file_writer.h"
#include "platform/devices/song_render.h"
#include "platform/exception.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Opens an audio file with libsndfile and reads all its frames as 16-bit values. A file that can't
// be opened is reported as a non-fatal failure, since a function that returns a value can't use
// ASSERT, and gives back an empty Decoded.
Decoded Decode(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    Decoded d;
    if (file == nullptr) return d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    // The buffer counts single values while sf_readf_short counts frames, so it needs frames times
    // channels: 154350 stereo frames fill 308700 values.
    d.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, d.samples.data(), info.frames);
    sf_close(file);
    return d;
}

// Root mean square of the values over both channels together, on the 16-bit scale: samples that
// swing between 300 and -300 give 300. An empty vector gives 0 instead of a division by zero.
double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class SongRenderTest : public testing::Test {
  protected:
    void SetUp() override {
        // A skip returns from SetUp and the test body is not run, but TearDown still is, with dir_
        // left empty.
        if (!fs::exists(kTestFont)) GTEST_SKIP() << kTestFont << " is not installed";
        // mkdtemp writes the generated name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trovela-render-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A melody on channel 1 (piano) over a bass on channel 2, 1.5 s at 120 bpm.
        test::TSongBuilder song;
        // 500000 microseconds per quarter note is 120 beats per minute.
        song.Tempo(0, 0, 500000).TimeSignature(0, 0, 4, 2);
        song.Program(1, 0, 0, 0).Program(2, 0, 1, 32);
        for (int i = 0; i < 6; ++i) {
            // Channels count from 0 here: the melody is channel 0 and the bass channel 1, the same
            // numbers that index the mix arrays in the tests below. The melody climbs 60, 62 up to
            // 70 while the bass climbs 36, 37 up to 41.
            song.Note(1, i * 240, 0, 60 + 2 * i, 100, 200);
            song.Note(2, i * 240, 1, 36 + i, 90, 220);
        }
        song_ = (dir_ / "song.mid").string();
        song.WriteTo(song_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted by byte value. Capitals come
        // first, which puts "a.FLAC" before "a.ogg" in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    std::string song_;
};

TEST_F(SongRenderTest, FlacAndWavOfOneSongHoldTheSameSamplesAndOggTheSameLength) {
    const TRenderMix mix;
    const TRenderResult wav = RenderSongFile(song_, kTestFont, (dir_ / "a.wav").string(), mix);
    // The upper-case ending must select the format just as a lower-case one does.
    const TRenderResult flac = RenderSongFile(song_, kTestFont, (dir_ / "a.FLAC").string(), mix);
    const TRenderResult ogg = RenderSongFile(song_, kTestFont, (dir_ / "a.ogg").string(), mix);
    EXPECT_FALSE(wav.cancelled);
    // 1.5 s of song and the 2-second ring-out, in whole 4 ms steps.
    EXPECT_NEAR(static_cast<double>(wav.frames) / 44100, 3.5, 0.05);
    EXPECT_EQ(flac.frames, wav.frames);
    EXPECT_EQ(ogg.frames, wav.frames);

    const Decoded a = Decode(dir_ / "a.wav");
    const Decoded b = Decode(dir_ / "a.FLAC");
    const Decoded c = Decode(dir_ / "a.ogg");
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.channels, 2);
    // Two values per frame. This is fatal because the sample comparisons below mean little when
    // the WAV itself has the wrong length.
    ASSERT_EQ(a.samples.size(), static_cast<std::size_t>(wav.frames * 2));
    EXPECT_GT(Rms(a.samples), 300.0);  // the song is heard, not silence
    EXPECT_TRUE(a.samples == b.samples) << "FLAC decodes to other samples than the WAV";
    // Vorbis is lossy: the same length and about the same loudness.
    EXPECT_EQ(c.samples.size(), a.samples.size());
    EXPECT_NEAR(Rms(c.samples), Rms(a.samples), Rms(a.samples) * 0.1);
    // The exact listing also proves that no temporary file stays beside the finished renders.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.FLAC", "a.ogg", "a.wav", "song.mid"}));
}

TEST_F(SongRenderTest, TheMixIsInTheRender) {
    const std::vector<std::int16_t> plain = [&] {
        RenderSongFile(song_, kTestFont, (dir_ / "plain.wav").string(), {});
        return Decode(dir_ / "plain.wav").samples;
    }();
    // The same render twice is the same sound, so any difference below comes from the mix.
    RenderSongFile(song_, kTestFont, (dir_ / "again.wav").string(), {});
    // Fatal, because the cases below can't tell the effect of a mix from chance unless rendering
    // is repeatable.
    ASSERT_TRUE(Decode(dir_ / "again.wav").samples == plain);

    TRenderMix bothMuted;
    bothMuted.mute[0] = bothMuted.mute[1] = true;
    TRenderMix melodyMuted;
    melodyMuted.mute[0] = true;
    TRenderMix transposed;
    transposed.transpose[0] = 5;
    TRenderMix softer;
    softer.velocity[0] = softer.velocity[1] = -60;
    TRenderMix faster;
    faster.tempo = 60;  // 180 bpm: the notes take 1 s instead of 1.5

    struct Case {
        const char* name;
        TRenderMix mix;
        // The bounds are wide because they tell silence, a missing part and a full mix apart
        // rather than measure loudness. Both channels muted may still leave up to 1% of the plain
        // level.
        double rmsLow, rmsHigh;   // as a share of the plain render's
        double seconds;           // the render's length
    };
    const double plainRms = Rms(plain);
    // The faster case expects 3.0 s: 1.5 s at 120 bpm becomes 1.5 * 120 / 180 = 1.0 s, and the
    // 2-second ring-out does not shrink with the tempo.
    const std::vector<Case> cases = {
        {"both channels muted", bothMuted, 0.0, 0.01, 3.5},
        {"melody muted", melodyMuted, 0.05, 0.95, 3.5},
        {"melody transposed", transposed, 0.3, 3.0, 3.5},
        {"softer", softer, 0.05, 0.8, 3.5},
        {"faster", faster, 0.3, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case renders over the file of the case before, so it must be decoded before the
        // next one starts. Comparing this FLAC with the plain WAV is fair because both keep the
        // 16-bit samples exactly.
        const fs::path out = dir_ / "mixed.flac";
        const TRenderResult r = RenderSongFile(song_, kTestFont, out.string(), c.mix);
        EXPECT_NEAR(static_cast<double>(r.frames) / 44100, c.seconds, 0.05);
        const std::vector<std::int16_t> mixed = Decode(out).samples;
        // The loudness bounds alone would let an ignored mix through: an unchanged render has a
        // share of 1.0, which lies within 0.3 to 3.0 for the transposed and faster cases.
        EXPECT_FALSE(mixed == plain);
        const double share = Rms(mixed) / plainRms;
        EXPECT_GE(share, c.rmsLow);
        EXPECT_LE(share, c.rmsHigh);
    }
}

TEST_F(SongRenderTest, ACancelledRenderLeavesNoFileAndKeepsTheOldOne) {
    for (const char* name : {"new.flac", "old.wav"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir_ / name;
        const bool existed = std::string(name) == "old.wav";
        if (existed) test::WriteFile(out.string(), {'o', 'l', 'd'});
        // Declared inside the loop so that the second render does not start out cancelled.
        std::atomic<bool> cancel{false};
        int reports = 0;
        const TRenderResult r =
            RenderSongFile(song_, kTestFont, out.string(), {}, &cancel,
                           [&](std::int64_t done, std::int64_t total) {
                               ++reports;
                               EXPECT_LE(done, total);
                               cancel = true;  // after the first second of audio
                           });
        EXPECT_TRUE(r.cancelled);
        // Once the flag is set no further report may come, not even a closing one.
        EXPECT_EQ(reports, 1);
        // The flag is set at the first report, about one second in, so the render must stop before
        // a second one has passed.
        EXPECT_LT(r.frames, 2 * 44100);
        EXPECT_EQ(fs::exists(out), existed);
        if (existed) {
            // Three bytes is the length of "old": the earlier file was neither truncated nor
            // replaced.
            EXPECT_EQ(fs::file_size(out), 3u);
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"old.wav", "song.mid"}));
}

TEST_F(SongRenderTest, ProgressCountsUpToTheWholeRender) {
    std::vector<std::int64_t> done;
    std::int64_t lastTotal = 0;
    const TRenderResult r = RenderSongFile(song_, kTestFont, (dir_ / "p.wav").string(), {},
                                           nullptr, [&](std::int64_t d, std::int64_t total) {
                                               done.push_back(d);
                                               lastTotal = total;
                                           });
    // Reports near 1, 2 and 3 s and one at the end would make four; three is the least accepted.
    ASSERT_GE(done.size(), 3u);  // about once a second of 3.5 s, and the end
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), r.frames);
    // The total announced with the last report must be the number of frames really rendered.
    EXPECT_EQ(lastTotal, r.frames);
}

TEST_F(SongRenderTest, BadNamesAndSongsAreRefusedWithTheReasonAndNoFile) {
    struct Case {
        std::string song, out, message;
    };
    const std::string missing = (dir_ / "missing.mid").string();
    // The names cover an unknown ending, no ending, and a dot that belongs to the folder "wav.d"
    // and must not be taken for the ending of "x". The last two have a good name but a song or a
    // target folder that does not exist.
    const std::vector<Case> cases = {
        {song_, (dir_ / "out.mp3").string(), "Unknown audio file type \".mp3\""},
        {song_, (dir_ / "out").string(), "must end in .wav, .flac or .ogg"},
        {song_, (dir_ / "wav.d" / "x").string(), "Unknown audio file type"},
        {missing, (dir_ / "out.flac").string(), "missing.mid"},
        {song_, (dir_ / "no-folder" / "out.flac").string(), "Unable to create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        try {
            RenderSongFile(c.song, kTestFont, c.out, {});
            // Non-fatal, so the remaining cases still run. An exception of a type other than
            // Exception would leave the loop and fail the test.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Checked once after all cases: no output, no temporary and no newly made folder remains.
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mid"});
}

}  // namespace
}  // namespace trovela
