// The synthesizer's SoundFont and audio output chosen while it runs, and its SoundFont loaded
// off the calling thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/exception.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSmallFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kBigFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Pulls the next frames out of the synthesizer and returns their loudness over both channels. The
// call also moves the synthesizer's sound forward, so it serves to let time pass as well as to
// measure. The frame count must be above zero, as the sum is divided by it.
double Rms(TEmbeddedSynth& synth, int frames) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    synth.Render(samples.data(), frames);
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// A loud middle C on the piano, then its sound.
double PlayMiddleC(TEmbeddedSynth& synth) {
    // A short message has its status in the lowest byte and the data bytes above it. This one is a
    // program change to 0 on the first channel; 0x7F3C90 on the next line is a note-on (0x90) of
    // key 0x3C = 60 at velocity 0x7F = 127.
    synth.SendShort(0x0000C0);
    synth.SendShort(0x7F3C90);
    // Measured before the note-off goes out. The longer render after it lets the note fade, so
    // that its tail does not count in the next measurement.
    const double rms = Rms(synth, 4410);
    synth.SendShort(0x003C80);
    Rms(synth, 44100);  // its release
    return rms;
}

class SoundFontChoiceTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* font : {kSmallFont, kBigFont})
            if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed";
        // mkdtemp replaces the X's in place without changing the length, so the string can be used
        // as the path afterwards.
        std::string pattern = (fs::temp_directory_path() / "trovela-sf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir / name;
        // Binary mode and a std::string keep zero bytes in the data. The temporary stream is
        // closed at the end of the statement, so the file is complete when its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    fs::path dir;
};

TEST_F(SoundFontChoiceTest, ARunningSynthesizerTakesAnotherSoundFontAndKeepsItsOwnWhenOneFailsToLoad) {
    TEmbeddedSynth synth(kSmallFont, TSynthOutput::Pulled);
    EXPECT_GT(PlayMiddleC(synth), 300.0);
    synth.SendShort(0x0000C0);
    // Kept to show later that the channel's preset really comes from the other font.
    const std::string smallPiano = synth.PresetName(0);
    ASSERT_FALSE(smallPiano.empty());

    std::string why;
    ASSERT_TRUE(synth.LoadSoundFont(kBigFont, &why)) << why;
    EXPECT_EQ(synth.SoundFont(), kBigFont);
    // The channels play the new font's presets, and they sound.
    const std::string bigPiano = synth.PresetName(0);
    // No program change was sent since the load, so the load itself must have put the channel's
    // program on the new font's preset.
    EXPECT_NE(bigPiano, smallPiano);
    EXPECT_FALSE(bigPiano.empty());
    EXPECT_GT(PlayMiddleC(synth), 300.0);

    // Files that are no loadable SoundFont: refused with the reason, the font in use stays.
    std::string header("RIFF\xff\xff\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 24);
    // The header is built with its length, 24, because a plain C string would end at its first
    // zero byte. With the 64 zero bytes the file is 88 bytes long, far less than the size its RIFF
    // header announces.
    const std::string broken = Write("broken.sf2", header + std::string(64, '\0'));
    const std::string wave = Write("wave.sf2", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
    for (const std::string& bad : {broken, wave, (dir / "missing.sf2").string()}) {
        // Emptied for each file, so that the reason left by the previous one can't satisfy the
        // check.
        why.clear();
        EXPECT_FALSE(synth.LoadSoundFont(bad, &why)) << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << why;
        EXPECT_EQ(synth.SoundFont(), kBigFont);
        EXPECT_EQ(synth.PresetName(0), bigPiano);
        // Keeping the old name and preset is not enough: the synthesizer must still produce sound
        // after the refused load.
        EXPECT_GT(PlayMiddleC(synth), 300.0) << "after " << bad;
    }
}

TEST_F(SoundFontChoiceTest, TheServiceAppliesTheChoiceToTheOpenSynthesizerWithoutMakingANewOne) {
    // The service is one instance for the whole process and keeps its settings between tests, so
    // this test sets what it depends on and puts the small font back at the end.
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(false);
    service.SetSoundFont(kSmallFont);
    service.SetSynthOutput(TSynthOutput::Pulled);
    std::unique_ptr<TMidiDevice> device;
    ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
    // The address is compared after the change: the font must be swapped inside the same
    // synthesizer, which the opened device goes on playing through.
    TEmbeddedSynth* before = &service.Synth();

    std::string why;
    ASSERT_TRUE(service.ChangeSoundFont(kBigFont, &why)) << why;
    EXPECT_EQ(&service.Synth(), before);
    EXPECT_EQ(service.SoundFont(), kBigFont);
    EXPECT_EQ(service.Synth().SoundFont(), kBigFont);
    // The opened device goes on sounding, through the new font.
    device->SendShort(0x0000C0);
    device->SendShort(0x7F3C90);
    // The note went in through the device and the sound is taken from the service's synthesizer,
    // which shows that the two are still connected.
    EXPECT_GT(Rms(service.Synth(), 4410), 300.0);
    device->Reset();

    EXPECT_FALSE(service.ChangeSoundFont((dir / "none.sf2").string(), &why));
    // A refused change must not be remembered as the service's choice either.
    EXPECT_EQ(service.SoundFont(), kBigFont);
    // The device goes first, because setting the font releases the synthesizer it plays through.
    device.reset();
    service.SetSoundFont(kSmallFont);
}

TEST_F(SoundFontChoiceTest, ADeviceOpenedWhileTheSoundFontLoadsWaitsForItAndLosesNoNote) {
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(false);
    service.SetSynthOutput(TSynthOutput::Pulled);
    service.SetSoundFont(kBigFont);  // releases the synthesizer of an earlier test
    service.StartLoadingSynth();
    // Must hold as soon as the start returns, or the opening below would not be tested against a
    // load under way.
    ASSERT_TRUE(service.SynthLoading());
    std::unique_ptr<TMidiDevice> device;
    ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
    // The opening returns once the load is over, so the device never meets a synthesizer that is
    // not ready.
    EXPECT_FALSE(service.SynthLoading());
    // The first note, sent the moment the opening returns, sounds.
    device->SendShort(0x0000C0);
    device->SendShort(0x7F3C90);
    EXPECT_GT(Rms(service.Synth(), 4410), 300.0);
    EXPECT_EQ(service.Synth().SoundFont(), kBigFont);
    device->Reset();
    device.reset();

    // A load that fails reports at the opening, as a synchronous one does.
    service.SetSoundFont((dir / "none.sf2").string());
    service.StartLoadingSynth();
    // Starting the load does not report the missing file; the failure is kept until something
    // needs the synthesizer. Open turns it into a result, while Synth() throws.
    EXPECT_EQ(service.Open(0, device), TMidiOpenResult::Failed);
    EXPECT_THROW(service.Synth(), Exception);
    service.SetSoundFont(kSmallFont);
}

// The test command runs a PulseAudio server (see scripts/with-test-services.sh).
bool PulseAudioRuns() {
    // Looks for the server's socket under the user's runtime folder. A set PULSE_SERVER gives
    // false, since clients would then go to the server it names. The null test comes before the
    // path is built, as a std::string can't be made from a null pointer.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime != nullptr && std::getenv("PULSE_SERVER") == nullptr &&
           ::stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0;
}

TEST(AudioOutputChoice, TheDriversOfferedAreRealOutputsWithTheAutomaticOrderFirst) {
    const std::vector<std::string> drivers = TEmbeddedSynth::AudioDrivers();
    // Fatal, because the next two lines index the first two entries.
    ASSERT_GE(drivers.size(), 2u);
    EXPECT_EQ(drivers[0], "pulseaudio");
    EXPECT_EQ(drivers[1], "alsa");
    // FluidSynth's "file" driver writes to disk and is not an output one can hear, so it must not
    // be offered.
    EXPECT_EQ(std::count(drivers.begin(), drivers.end(), "file"), 0);
    EXPECT_EQ(TEmbeddedSynth::AudioDevices("alsa").front(), "default");
    EXPECT_TRUE(TEmbeddedSynth::AudioDriverTakesDevice("pulseaudio"));
    EXPECT_FALSE(TEmbeddedSynth::AudioDriverTakesDevice("jack"));
    EXPECT_TRUE(TEmbeddedSynth::AudioDevices("jack").empty());
}

TEST(AudioOutputChoice, ARunningSynthesizerMovesToAnotherOutputAndKeepsItsOwnWhenOneCannotStart) {
    if (!PulseAudioRuns()) GTEST_SKIP() << "no PulseAudio server runs for this test";
    TEmbeddedSynth synth(kSmallFont, TSynthOutput::Audio);
    // The moves below start from this output, so the test stops here with the synthesizer's own
    // reason if it is silent.
    ASSERT_EQ(synth.AudioDriver(), "pulseaudio") << synth.SilentReason();

    std::string why;
    ASSERT_TRUE(synth.SetAudioOutput({"pulseaudio", "trovela_null"}, &why)) << why;
    EXPECT_EQ(synth.AudioDriver(), "pulseaudio");
    // The driver is the same before and after this move, so the stored choice is what shows that
    // the device was taken over.
    EXPECT_EQ(synth.AudioOutput(), (TAudioOutputChoice{"pulseaudio", "trovela_null"}));

    // No jack server here, and no such ALSA device: refused, the pulseaudio output stays.
    const TAudioOutputChoice refused[] = {{"jack", ""}, {"alsa", "no_such_device_here"},
                                          {"nonexistent-driver", ""}};
    for (const TAudioOutputChoice& choice : refused) {
        why.clear();
        EXPECT_FALSE(synth.SetAudioOutput(choice, &why)) << choice.driver;
        // The reason must name the driver asked for, not the one that stays in use.
        EXPECT_NE(why.find(choice.driver), std::string::npos) << why;
        EXPECT_EQ(synth.AudioDriver(), "pulseaudio");
        EXPECT_EQ(synth.AudioOutput().device, "trovela_null");
        EXPECT_FALSE(synth.Draining());
    }

    // Back to the automatic choice.
    ASSERT_TRUE(synth.SetAudioOutput({}, &why)) << why;
    // pulseaudio comes first in the automatic order and its server runs here, so the empty choice
    // must end there.
    EXPECT_EQ(synth.AudioDriver(), "pulseaudio");
}

}  // namespace
}  // namespace trovela
