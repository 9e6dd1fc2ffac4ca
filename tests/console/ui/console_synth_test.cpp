// The console and the piano sounding through the embedded synthesizer, its samples pulled.

#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/ui/console_fixture.h"
#include "console/ui/midi_keyboard.h"
#include "platform/devices/embedded_synth.h"

namespace trovela::test {
namespace {

// Checks that played notes become audible samples when the embedded synthesizer is in pulled mode,
// where the test renders the sound itself. The fixture first switches the shared device service to
// the synthesizer, then builds a console whose timer is stepped by hand. One test advances the
// song and the sound in equal slices of time; the other sends mouse events to a piano window. Both
// judge the result by the loudest sample.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The loudest sample of the next `frames` frames.
int Peak(TEmbeddedSynth& synth, int frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    synth.Render(samples.data(), frames);
    int peak = 0;
    // Widening to int first lets -32768 count as 32768, which 16 bits cannot hold.
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

class ConsoleSynthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(false);
        service.SetSoundFont(kSoundFont);
        service.SetSynthOutput(TSynthOutput::Pulled);
        auto timer = std::make_unique<TManualTimer>();
        // The raw pointer is taken before the console receives ownership, so it is valid only
        // while the console lives.
        FTimer = timer.get();
        poster = std::make_unique<TQtMessagePoster>();
        console = std::make_unique<TKFPlayer>(*poster, std::move(timer));
        console->Links().ShowError = [](const QString& text) {
            ADD_FAILURE() << text.toStdString();
        };
        ASSERT_TRUE(dir.isValid());
    }

    // Members are destroyed in reverse order, so the console goes before the poster it was given
    // by reference.
    QTemporaryDir dir;
    std::unique_ptr<TQtMessagePoster> poster;
    std::unique_ptr<TKFPlayer> console;
    TManualTimer* FTimer = nullptr;
};

TEST_F(ConsoleSynthTest, ALoadedSongSoundsAndFallsSilentWhenStopped) {
    EXPECT_EQ(console->OutputChoice()->itemText(0), "Trovela Synth");
    TSongBuilder song(480);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 0);
    // 1920 ticks at 480 per quarter note and 500 ms per quarter last 2 s, so the note is still
    // held after the 100 ms stepped below.
    song.Note(1, 0, 0, 60, 110, 1920);
    const std::string path = dir.filePath("song.mid").toStdString();
    song.WriteTo(path);
    // Read before loading, so a song that starts at once is still noticed by the wait.
    const int before = console->PlayerThread().SongsRun();
    console->LoadSong(path, 5, "", false);
    ASSERT_TRUE(WaitUntil([&] { return console->PlayerThread().SongsRun() > before; }));
    TEmbeddedSynth& synth = TMidiDeviceService::Instance().Synth();

    // 100 ms of song, 4 ms of sound per step.
    int peak = 0;
    for (int step = 0; step < 25; ++step) {
        FTimer->Step();
        peak = std::max(peak, Peak(synth, 176));
    }
    EXPECT_GT(peak, 500) << "the note sounds";

    console->StopSong();
    poster->Drain();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(console->TrackOutputs1.Active());
    Peak(synth, 44100);  // the release of the note
    EXPECT_LT(Peak(synth, 4410), 50) << "nothing is left sounding";
}

TEST_F(ConsoleSynthTest, APianoKeyClickedWithTheMouseSounds) {
    TPiano1 piano;
    piano.show();
    TMIDIKeys& keys = piano.MIDIKeys();
    const QPointF at(2, 45);
    QMouseEvent down(QEvent::MouseButtonPress, at, keys.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&keys, &down);
    ASSERT_TRUE(keys.MIDIPortOk());
    TEmbeddedSynth& synth = TMidiDeviceService::Instance().Synth();
    // Rendered between press and release, while the key is still held.
    EXPECT_GT(Peak(synth, 4410), 500);
    QMouseEvent up(QEvent::MouseButtonRelease, at, keys.mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&keys, &up);
    piano.hide();
    EXPECT_FALSE(keys.MIDIPortOk());
}

}  // namespace
}  // namespace trovela::test
