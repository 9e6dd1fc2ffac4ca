// The console's song and mix as an audio export takes them: what is heard in the console
// (mutes, transposition, tempo offset, the mixer's instrument choice) is in the rendered file.
#include <sndfile.h>

#include <filesystem>
#include <vector>

#include "console/session_fixture.h"
#include "midi/midi_data.h"
#include "platform/devices/song_render.h"

namespace trovela::test {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::vector<std::int16_t> Decode(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

class RenderSnapshotTest : public SessionTest {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
        SessionTest::SetUp();
        TSongBuilder song(480);
        song.Tempo(0, 0, 500000);
        song.Program(1, 0, 0, 0).Program(2, 0, 1, 32);
        for (int i = 0; i < 4; ++i) {
            song.Note(1, i * 240, 0, 64 + i, 100, 200);
            song.Note(2, i * 240, 1, 40 + i, 90, 200);
        }
        file = Write(song);
        Load(file);
    }

    // The snapshot's song rendered with its mix.
    std::vector<std::int16_t> RenderSnapshot(const char* name) {
        TMidiSession::TRenderSnapshot snapshot = session->RenderSnapshot();
        EXPECT_FALSE(snapshot.smf.empty());
        TMidiData song;
        song.OpenFromBytes(snapshot.smf, false);
        lastMix = snapshot.mix;
        RenderSongFile(song, kSoundFont, Path(name), snapshot.mix);
        return Decode(Path(name));
    }
    // The song's file rendered with a mix of the test's own.
    std::vector<std::int16_t> RenderFile(const char* name, const TRenderMix& mix) {
        RenderSongFile(file, kSoundFont, Path(name), mix);
        return Decode(Path(name));
    }

    std::string file;
    TRenderMix lastMix;
};

TEST_F(RenderSnapshotTest, WithoutAMixTheExportIsTheSongItself) {
    TRenderMix none;
    none.reset = session->ResetKind();
    const std::vector<std::int16_t> exported = RenderSnapshot("export.wav");
    ASSERT_FALSE(exported.empty());
    EXPECT_TRUE(exported == RenderFile("file.wav", none));
}

TEST_F(RenderSnapshotTest, TheConsolesMixIsInTheExport) {
    TRenderMix none;
    none.reset = session->ResetKind();
    const std::vector<std::int16_t> plain = RenderFile("plain.wav", none);

    session->SetChannelMute(1, true);       // the bass
    session->Mix().Transposition().Choose(1);  // the melody
    session->Mix().Transposition().Move(3);
    session->SetTempoOffset(20);
    const std::vector<std::int16_t> exported = RenderSnapshot("export.wav");
    EXPECT_TRUE(lastMix.mute[1]);
    EXPECT_FALSE(lastMix.mute[0]);
    EXPECT_EQ(lastMix.transpose[0], 3);
    EXPECT_EQ(lastMix.transpose[1], 0);
    EXPECT_EQ(lastMix.tempo, 20);

    TRenderMix expected = none;
    expected.mute[1] = true;
    expected.transpose[0] = 3;
    expected.tempo = 20;
    EXPECT_FALSE(exported == plain);
    EXPECT_TRUE(exported == RenderFile("expected.wav", expected));
    EXPECT_LT(exported.size(), plain.size());  // the faster tempo ends sooner
}

TEST_F(RenderSnapshotTest, AnInstrumentChosenInTheMixerIsInTheExportAndASavedMixIsNotTwice) {
    TRenderMix none;
    none.reset = session->ResetKind();
    const std::vector<std::int16_t> plain = RenderFile("plain.wav", none);
    ASSERT_TRUE(session->Mix().ChooseInstrument(0, 56));  // trumpet for the piano
    const std::vector<std::int16_t> exported = RenderSnapshot("export.wav");
    EXPECT_FALSE(exported == plain);

    // A save of the mixed song leaves its tables in the song; the export applies the mix once.
    session->Mix().Transposition().Choose(1);
    session->Mix().Transposition().Move(4);
    session->SaveMixedSong(Path("mixed.mid"));
    const std::vector<std::int16_t> afterSave = RenderSnapshot("after-save.wav");
    TMidiSession::TRenderSnapshot snapshot = session->RenderSnapshot();
    TMidiData song;
    song.OpenFromBytes(snapshot.smf, false);
    TRenderMix zero = none;
    RenderSongFile(song, kSoundFont, Path("events-only.wav"), zero);
    // The snapshot's events are untransposed: with no mix they sound as the trumpet export.
    EXPECT_TRUE(Decode(Path("events-only.wav")) == exported);
    EXPECT_FALSE(afterSave == exported);
}

TEST_F(RenderSnapshotTest, NoSongNoSnapshot) {
    session->StopSong();
    Deliver();
    session->Song().SetActive(false);
    EXPECT_TRUE(session->RenderSnapshot().smf.empty());
}

}  // namespace
}  // namespace trovela::test
