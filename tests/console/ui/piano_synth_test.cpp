// The piano window's keyboard sounding through the embedded synthesizer, its samples pulled.
// (The session's own sound through the synthesizer is tested in tests/console.)

#include <QCoreApplication>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "console/ui/midi_keyboard.h"
#include "console/ui/piano_window.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"

namespace trovela {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The loudest sample of the next `frames` frames.
int Peak(TEmbeddedSynth& synth, int frames) {
    // Stereo, two samples to a frame: 4410 frames need room for 8820 values.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    synth.Render(samples.data(), frames);
    int peak = 0;
    // Widened to int first, as -32768 has no positive counterpart in 16 bits.
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

class PianoSynthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without the
        // SoundFont reports a skip and not a failure.
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
        // The service is a single shared instance, so these choices stay in force after the test
        // ends.
        TMidiDeviceService& service = TMidiDeviceService::Instance();
        service.UseCaptureDevice(false);
        service.SetSoundFont(kSoundFont);
        // With pulled output the test fetches the sound itself through Render.
        service.SetSynthOutput(TSynthOutput::Pulled);
    }
};

TEST_F(PianoSynthTest, APianoKeyClickedWithTheMouseSounds) {
    TPiano1 piano;
    piano.show();
    TMIDIKeys& keys = piano.MIDIKeys();
    const QPointF at(2, 45);
    QMouseEvent down(QEvent::MouseButtonPress, at, keys.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&keys, &down);
    // Checked after the press and before the synthesizer is used: without an open port the peak
    // below would say nothing about the key.
    ASSERT_TRUE(keys.MIDIPortOk());
    TEmbeddedSynth& synth = TMidiDeviceService::Instance().Synth();
    // Rendered while the button is still down, so the held note is what is measured. The threshold
    // of 500 separates a note from near silence.
    EXPECT_GT(Peak(synth, 4410), 500);
    QMouseEvent up(QEvent::MouseButtonRelease, at, keys.mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&keys, &up);
    piano.hide();
    // Hiding the window gives the port up again.
    EXPECT_FALSE(keys.MIDIPortOk());
}

}  // namespace
}  // namespace trovela
