/*
 * Checks how TMidiDeviceService numbers, names and opens its devices, and what becomes of the
 * messages sent to them. With the capture device on, messages end up in a timed record that is
 * read back as values or text; otherwise they drive the embedded synthesizer, whose sound is
 * pulled and measured by loudness or by voices in use. The service is a single instance shared by
 * all tests, so its capture switch, SoundFont and output are set anew before each one. A device
 * closes when its unique_ptr lets go of it, which is why several tests use inner scopes.
 */
#include "platform/devices/midi_device_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_capture.h"
#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {
namespace {

constexpr const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Loudness of interleaved 16-bit samples.
double Rms(const std::vector<std::int16_t>& samples) {
    // The sum is a double because squares of up to 2^30 would soon overflow an int. The result is
    // in 16-bit sample steps, so a steady 300 gives 300, and no samples give 0 instead of a
    // division by zero.
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// With pulled output the synthesizer moves on as it is rendered, so this call also serves to let
// time pass for its notes. A frame is a left and a right sample, hence twice as many values as
// frames.
std::vector<std::int16_t> Pull(TEmbeddedSynth& synth, int frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    synth.Render(out.data(), frames);
    return out;
}

class MidiDeviceServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        service.UseCaptureDevice(false);
        service.SetSoundFont(kTestFont);
        service.SetSynthOutput(TSynthOutput::Pulled);
    }
    // The instance outlives the fixture; capture left on would hide the synthesizer from later
    // users in this process.
    void TearDown() override { service.UseCaptureDevice(false); }

    TMidiDeviceService& service = TMidiDeviceService::Instance();
};

TEST_F(MidiDeviceServiceTest, ListsTheSynthFirstAndTheMapperAsMinusOne) {
    ASSERT_GE(service.Count(), 1);
    EXPECT_EQ(service.Name(0), "Trovela Synth");
    EXPECT_EQ(service.Name(-1), "Midi Mapper");
    // One past the last device gives an empty name, not an error.
    EXPECT_EQ(service.Name(service.Count()), "");
    // Only the mapper's -1 is turned into device 0; other numbers pass through, even when no such
    // device exists.
    EXPECT_EQ(TMidiDeviceService::Resolve(-1), 0);
    EXPECT_EQ(TMidiDeviceService::Resolve(3), 3);
    // Without the sequencer's device node no ALSA ports can be listed or opened, which leaves the
    // synthesizer alone in the list.
    if (access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(service.Count(), 1);  // no ALSA sequencer on this machine
        EXPECT_TRUE(ListAlsaSequencerPorts().empty());
        std::unique_ptr<TMidiDevice> device;
        EXPECT_EQ(OpenAlsaSequencerPort({128, 0, "x"}, device), TMidiOpenResult::Failed);
    }
}

TEST_F(MidiDeviceServiceTest, AnUnknownDeviceFailsToOpen) {
    std::unique_ptr<TMidiDevice> device;
    EXPECT_EQ(service.Open(service.Count() + 5, device), TMidiOpenResult::Failed);
    // Of the negative numbers tried here, -1 is the mapper and opens, while -7 must fail.
    EXPECT_EQ(service.Open(-7, device), TMidiOpenResult::Failed);
    EXPECT_EQ(device, nullptr);
}

TEST_F(MidiDeviceServiceTest, TheCaptureDeviceRecordsEveryMessageWithItsKindAndOrder) {
    service.UseCaptureDevice(true);
    TMidiCapture& capture = service.Capture();
    // The record is shared and may still hold messages from an earlier test.
    capture.Clear();
    EXPECT_EQ(service.Count(), 1);
    EXPECT_EQ(service.Name(0), "Trovela Capture");
    {
        std::unique_ptr<TMidiDevice> device;
        ASSERT_EQ(service.Open(-1, device), TMidiOpenResult::Opened);
        capture.SetMark(7);
        // A short message is packed with its status in the lowest byte: 0x403C90 is status 90,
        // then 3C, then 40.
        device->SendShort(0x403C90);
        const std::uint8_t sysex[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
        // The status byte F0 is passed apart from the rest; the record joins them, giving six
        // bytes from these five.
        device->SendLong(0xF0, sysex, sizeof sysex);
        device->Reset();
    }
    std::vector<TCapturedMessage> m = capture.Messages();
    // Open and close are recorded too, the close coming from the device's destruction at the end
    // of the scope.
    ASSERT_EQ(m.size(), 5u);
    using K = TCapturedMessage::Kind;
    EXPECT_EQ(m[0].kind, K::Open);
    // The record keeps the number asked for, -1, not the device 0 it resolves to.
    EXPECT_EQ(m[0].device, -1);
    EXPECT_EQ(m[1].kind, K::Short);
    EXPECT_EQ(m[1].Status(), 0x90);
    EXPECT_EQ(m[1].Data1(), 0x3C);
    EXPECT_EQ(m[1].Data2(), 0x40);
    EXPECT_EQ(m[1].mark, 7);
    EXPECT_EQ(m[2].kind, K::Long);
    EXPECT_EQ(m[2].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(m[3].kind, K::Reset);
    EXPECT_EQ(m[4].kind, K::Close);
    // Equal times are allowed, as two messages may fall on the same clock reading.
    for (std::size_t i = 1; i < m.size(); ++i) EXPECT_GE(m[i].timeNs, m[i - 1].timeNs);
    EXPECT_NE(capture.Text().find(" -1 short 90 3C 40\n"), std::string::npos);
}

TEST_F(MidiDeviceServiceTest, TheCaptureFileReceivesTheRecordWhenADeviceCloses) {
    service.UseCaptureDevice(true);
    service.Capture().Clear();
    std::string path = (std::filesystem::temp_directory_path() /
                        ("trovela-capture-" + std::to_string(getpid()) + ".txt"))
                           .string();
    // Must stay set until the device has closed, since that is when the file is written.
    setenv("TROVELA_MIDI_CAPTURE_FILE", path.c_str(), 1);
    {
        std::unique_ptr<TMidiDevice> device;
        ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
        // Status C1 is a program change, which has one data byte, so the text shows "C1 05"
        // without a third value.
        device->SendShort(0x05C1);
    }
    unsetenv("TROVELA_MIDI_CAPTURE_FILE");
    std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(" 0 open\n"), std::string::npos);
    EXPECT_NE(text.find(" 0 short C1 05\n"), std::string::npos);
    EXPECT_NE(text.find(" 0 close\n"), std::string::npos);
    std::filesystem::remove(path);
}

TEST_F(MidiDeviceServiceTest, ThePulledSynthSoundsOnlyWhileANotePlays) {
    std::unique_ptr<TMidiDevice> device;
    ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
    TEmbeddedSynth& synth = service.Synth();
    EXPECT_EQ(synth.Output(), TSynthOutput::Pulled);
    EXPECT_LT(Rms(Pull(synth, 4410)), 1.0);  // silence before any note
    device->SendShort(0x0000C0);             // piano
    device->SendShort(0x7F3C90);             // middle C, loud
    EXPECT_GT(Rms(Pull(synth, 4410)), 300.0);
    device->Reset();  // the only opening: the synthesizer is reset and falls silent
    // Renders the note's fading tail away, so that the next pull measures what remains after it.
    Pull(synth, 44100);
    EXPECT_LT(Rms(Pull(synth, 4410)), 1.0);
}

TEST_F(MidiDeviceServiceTest, ClosingOneOfTwoSynthOpeningsReleasesOnlyItsOwnNotes) {
    std::unique_ptr<TMidiDevice> sequencer, piano;
    ASSERT_EQ(service.Open(0, sequencer), TMidiOpenResult::Opened);
    ASSERT_EQ(service.Open(-1, piano), TMidiOpenResult::Opened);
    TEmbeddedSynth& synth = service.Synth();
    // Organ notes sustain as long as they are held.
    sequencer->SendShort(0x13C1);  // channel 2: church organ
    // The two openings play on different channels and keys: 0x7F3091 is key 0x30 on channel 2,
    // 0x7F4890 is key 0x48 on channel 1.
    sequencer->SendShort(0x7F3091);
    piano->SendShort(0x13C0);
    piano->SendShort(0x7F4890);
    Pull(synth, 441);
    // One note may take several voices, so the counts are compared with each other and not with a
    // fixed number.
    int both = synth.ActiveVoices();
    EXPECT_GT(both, 0);
    piano->Reset();
    piano.reset();
    Pull(synth, 88200);  // the released note fades out
    int left = synth.ActiveVoices();
    EXPECT_GT(left, 0);  // the sequencer's note still sounds
    EXPECT_LT(left, both);
    sequencer->Reset();
}

TEST_F(MidiDeviceServiceTest, AMissingSoundFontFailsToOpenWithTheReason) {
    service.SetSoundFont("/nonexistent/none.sf2");
    std::unique_ptr<TMidiDevice> device;
    EXPECT_EQ(service.Open(0, device), TMidiOpenResult::Failed);
    try {
        // Open tells only that it failed; asking for the synthesizer throws, and the exception
        // names the file.
        service.Synth();
        FAIL() << "no synthesizer without a SoundFont";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/none.sf2"), std::string::npos);
    }
}

// The test command runs a PulseAudio server with a null sink; without one the synthesizer
// must fall back, say why and stay usable.
TEST_F(MidiDeviceServiceTest, TheAudioSynthUsesPulseAudioOrFallsBackSilentButUsable) {
    service.SetSynthOutput(TSynthOutput::Audio);
    std::unique_ptr<TMidiDevice> device;
    ASSERT_EQ(service.Open(0, device), TMidiOpenResult::Opened);
    TEmbeddedSynth& synth = service.Synth();
    // The output stays Audio even when no driver could be started; AudioDriver and SilentReason
    // tell the difference.
    EXPECT_EQ(synth.Output(), TSynthOutput::Audio);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // A server counts as running when PULSE_SERVER names one or the native socket exists in the
    // user's runtime folder.
    bool pulseRuns =
        std::getenv("PULSE_SERVER") != nullptr ||
        (runtime != nullptr && stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0);
    if (pulseRuns) {
        EXPECT_EQ(synth.AudioDriver(), "pulseaudio") << synth.SilentReason();
        EXPECT_TRUE(synth.SilentReason().empty());
    } else if (synth.AudioDriver().empty()) {
        // Without PulseAudio another driver may have started; a reason is expected only when none
        // did.
        EXPECT_FALSE(synth.SilentReason().empty());
    }
    device->SendShort(0x7F3C90);
    device->SendShort(0x003C80);
    device->Reset();
    // Closes the device before the output is switched back for the tests that follow.
    device.reset();
    service.SetSynthOutput(TSynthOutput::Pulled);
}

}  // namespace
}  // namespace trovela
