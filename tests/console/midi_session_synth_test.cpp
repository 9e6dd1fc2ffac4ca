// The MIDI session sounding through the embedded synthesizer, its samples pulled.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/session_fixture.h"
#include "platform/devices/embedded_synth.h"
#include "platform/midi_device.h"

namespace trovela::test {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The loudest sample of the next `frames` frames.
int Peak(TEmbeddedSynth& synth, int frames) {
    // Frames are stereo, so the buffer holds two values each: 176 frames fill 352 samples, and the
    // peak is taken over both sides.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    synth.Render(samples.data(), frames);
    int peak = 0;
    // The value is widened before abs because -32768 has the magnitude 32768, which 16 bits cannot
    // hold.
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// Builds the session by hand so that its notes reach the synthesizer instead of the capture
// device. Sound is produced only when Peak asks for frames, which keeps the timer steps and the
// audio in a fixed ratio.
class SessionSynthTest : public SessionTest {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(false);
        service.SetSoundFont(kSoundFont);
        service.SetSynthOutput(TSynthOutput::Pulled);
        auto timer = std::make_unique<TManualTimer>();
        // The raw pointer must be taken before std::move empties the unique_ptr; the timer itself
        // then belongs to the session.
        FTimer = timer.get();
        session = std::make_unique<TMidiSession>(poster, ui, std::move(timer));
        recorder.Deliver = [this] { Deliver(); };
        session->AddObserver(&recorder);
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/trovela-session-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
    }
};

TEST_F(SessionSynthTest, ALoadedSongSoundsAndFallsSilentWhenStopped) {
    ASSERT_EQ(MidiDevices().Name(0), "Trovela Synth");
    TSongBuilder song(480);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 0);
    // 1920 ticks are four quarter notes, 2000 ms at this tempo, so the note is still held through
    // the 100 ms measured below.
    song.Note(1, 0, 0, 60, 110, 1920);
    Load(Write(song));
    EXPECT_TRUE(recorder.errors.empty());
    TEmbeddedSynth& synth = TMidiDeviceService::Instance().Synth();

    // 100 ms of song, 4 ms of sound per step.
    int peak = 0;
    for (int step = 0; step < 25; ++step) {
        FTimer->Step();
        peak = std::max(peak, Peak(synth, 176));
    }
    EXPECT_GT(peak, 500) << "the note sounds";

    session->StopSong();
    Deliver();
    EXPECT_FALSE(session->Outputs().Active());
    // The first call only renders the fade-out and drops its peak; the silence is measured on the
    // frames after it.
    Peak(synth, 44100);  // the release of the note
    EXPECT_LT(Peak(synth, 4410), 50) << "nothing is left sounding";
}

TEST_F(SessionSynthTest, ASongStartedWhileTheSoundFontLoadsWaitsForItAndLosesNoNote) {
    constexpr const char* kBigFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!std::filesystem::exists(kBigFont)) GTEST_SKIP() << "no FluidR3_GM SoundFont";
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.SetSoundFont(kBigFont);  // the synthesizer of an earlier test goes
    service.StartLoadingSynth();
    // If loading had already finished here, the test would not exercise the wait at all, so it
    // stops.
    ASSERT_TRUE(service.SynthLoading());
    TSongBuilder song(480);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 0);
    song.Note(1, 0, 0, 60, 110, 1920);  // the very first event of the song
    Load(Write(song));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_FALSE(service.SynthLoading());
    TEmbeddedSynth& synth = service.Synth();
    EXPECT_EQ(synth.SoundFont(), kBigFont);

    // The first 20 ms of the song sound its first note.
    int peak = 0;
    for (int step = 0; step < 5; ++step) {
        FTimer->Step();
        peak = std::max(peak, Peak(synth, 176));
    }
    EXPECT_GT(peak, 500) << "the first note sounds";
    session->StopSong();
    Deliver();
    service.SetSoundFont(kSoundFont);
}

}  // namespace
}  // namespace trovela::test
