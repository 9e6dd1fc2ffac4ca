/*
 * Drives the recorder's state machine against fake devices that log calls as text, so a test
 * checks both the state reached and the exact device calls made on the way. Record, Play and Pause
 * act for the user, SongStarted and NextScheduled for the song, and PlayEnded and RecordingEnded
 * for devices that finish by themselves. The last two tests cover the settings kept in a
 * RegistryStore and the numbering of devices in the selection list.
 */
#include "platform/wav_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace trovela {
namespace {

// Stands in for the sound devices (the machine's are tested in devices/audio): notes each
// call and fails a start or a play on request.
class RecordingDevices : public IWaveDevices {
  public:
    // The call is logged before the outcome is decided, so a failed start appears in the log too.
    // Of the format only the sample rate is logged; error is written on failure alone.
    bool StartRecording(const std::string& path, const TWavFormat& format, int device,
                        std::string& error) override {
        calls.push_back("record " + path + " " + std::to_string(format.sampleRate) + " " +
                        std::to_string(device));
        if (failStart) error = "Error starting wave record: no device";
        return !failStart;
    }
    void PauseRecording() override { calls.emplace_back("pause record"); }
    void ResumeRecording() override { calls.emplace_back("resume record"); }
    void StopRecording() override { calls.emplace_back("stop record"); }
    bool Play(const std::string& path, int device, std::string& error) override {
        calls.push_back("play " + path + " " + std::to_string(device));
        if (failPlay) error = "Unable to open " + path;
        return !failPlay;
    }
    void PausePlaying() override { calls.emplace_back("pause play"); }
    void ResumePlaying() override { calls.emplace_back("resume play"); }
    void StopPlaying() override { calls.emplace_back("stop play"); }

    // Hands over the log and leaves it empty, so the next check sees just the calls made since
    // this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
    bool failStart = false;
    bool failPlay = false;
};

using M = TWavRecorderMachine;
const TWavFormat kForm{22050, 1, 16};
// Record sends both stops, in this order, before anything starts, even from idle.
const std::vector<std::string> kStop = {"stop record", "stop play"};

TEST(WavRecorderMachine, ArmedRecordingStartsWithTheSongAndStopsWhenTheNextIsScheduled) {
    RecordingDevices dev;
    M m(dev);
    // With true as the last argument Record only arms: path, format and device are kept until
    // SongStarted(true) uses them.
    EXPECT_EQ(m.Record("/t/a.wav", kForm, 1, true), "");
    EXPECT_EQ(m.GetState(), M::RecordingPausedOrArmed);
    EXPECT_EQ(m.Caption(), "Recording");
    EXPECT_EQ(dev.Take(), kStop);  // nothing recorded before the song
    // Pause on an armed recording has nothing to resume.
    m.Pause();
    EXPECT_TRUE(dev.Take().empty());
    // Scheduling a song before the armed one starts keeps the arming.
    m.NextScheduled(true);
    EXPECT_EQ(m.GetState(), M::RecordingPausedOrArmed);
    EXPECT_EQ(m.SongStarted(true), "");
    EXPECT_EQ(m.GetState(), M::Recording);
    EXPECT_EQ(dev.Take(), std::vector<std::string>{"record /t/a.wav 22050 1"});
    // The next song does not start a second recording over the first.
    EXPECT_EQ(m.SongStarted(true), "");
    EXPECT_TRUE(dev.Take().empty());
    // Now that the recording runs, the same call that left the arming alone stops it and returns
    // to idle.
    m.NextScheduled(true);
    EXPECT_EQ(m.GetState(), M::Idle);
    EXPECT_EQ(m.Caption(), "Wav recorder and player");
    EXPECT_EQ(dev.Take(), kStop);
}

TEST(WavRecorderMachine, WithoutSynchronisingTheSongHooksDoNothing) {
    RecordingDevices dev;
    M m(dev);
    m.Record("/t/a.wav", kForm, -1, false);
    EXPECT_EQ(m.GetState(), M::Recording);
    // Drops the calls of the immediate start, so the check below sees the hooks alone.
    dev.Take();
    m.NextScheduled(false);
    EXPECT_EQ(m.SongStarted(false), "");
    EXPECT_EQ(m.GetState(), M::Recording);
    EXPECT_TRUE(dev.Take().empty());
}

TEST(WavRecorderMachine, PauseResumesTheSameRecordingAndASongDoesNotRestartIt) {
    RecordingDevices dev;
    M m(dev);
    m.Record("/t/a.wav", kForm, 0, false);
    m.Pause();
    EXPECT_EQ(m.GetState(), M::RecordingPausedOrArmed);
    // Paused and armed share one state, so the machine must tell them apart here: starting again
    // would begin the file anew instead of leaving the pause in place.
    m.SongStarted(true);
    EXPECT_EQ(m.GetState(), M::RecordingPausedOrArmed);
    m.Pause();
    EXPECT_EQ(m.GetState(), M::Recording);
    // One log for the whole sequence: a single "record" shows that the song started nothing and
    // that the second Pause resumed.
    EXPECT_EQ(dev.Take(),
              (std::vector<std::string>{"stop record", "stop play", "record /t/a.wav 22050 0",
                                        "pause record", "resume record"}));
}

TEST(WavRecorderMachine, FailedStartsReportTheDevicesTextAndKeepTheState) {
    RecordingDevices dev;
    dev.failStart = true;
    M m(dev);
    EXPECT_EQ(m.Record("/t/a.wav", kForm, 0, false), "Error starting wave record: no device");
    EXPECT_EQ(m.GetState(), M::Idle);
    m.Record("/t/a.wav", kForm, 0, true);
    // A failed start from the armed state keeps the arming, so a later song can try again, as it
    // does below. The immediate start above fell back to idle instead.
    EXPECT_EQ(m.SongStarted(true), "Error starting wave record: no device");
    EXPECT_EQ(m.GetState(), M::RecordingPausedOrArmed);
    EXPECT_TRUE(m.Armed());
    dev.failStart = false;
    EXPECT_EQ(m.SongStarted(true), "");
    EXPECT_EQ(m.GetState(), M::Recording);

    dev.failPlay = true;
    // The failed play replaces a running recording: the state ends idle and does not go back to
    // Recording.
    EXPECT_EQ(m.Play("/t/b.wav", -1), "Unable to open /t/b.wav");
    EXPECT_EQ(m.GetState(), M::Idle);
}

TEST(WavRecorderMachine, PlayAndRecordStopEachOtherAndIgnoreTheirOwnStates) {
    RecordingDevices dev;
    M m(dev);
    EXPECT_EQ(m.Play("/t/b.wav", 2), "");
    EXPECT_EQ(m.GetState(), M::Playing);
    EXPECT_EQ(m.Caption(), "Playing");
    EXPECT_FALSE(m.CanPlay());
    m.Pause();
    EXPECT_EQ(m.GetState(), M::PlayingPaused);
    EXPECT_FALSE(m.CanPlay());
    // Paused playing blocks another Play but not Record, which stops the player first.
    EXPECT_TRUE(m.CanRecord());
    dev.Take();
    m.Record("/t/a.wav", kForm, 0, false);
    EXPECT_EQ(dev.Take(),
              (std::vector<std::string>{"stop record", "stop play", "record /t/a.wav 22050 0"}));
    EXPECT_FALSE(m.CanRecord());
    // An empty result means no error, not that a recording began: while one is running the request
    // for c.wav is dropped without a device call.
    EXPECT_EQ(m.Record("/t/c.wav", kForm, 0, false), "");
    EXPECT_TRUE(dev.Take().empty());
    EXPECT_EQ(m.Play("/t/b.wav", -1), "");
    EXPECT_EQ(m.GetState(), M::Playing);
    // The end of the played file and a recorder that ended by itself both return to idle.
    m.PlayEnded();
    EXPECT_EQ(m.GetState(), M::Idle);
    m.Record("/t/a.wav", kForm, 0, false);
    m.RecordingEnded();
    EXPECT_EQ(m.GetState(), M::Idle);
}

TEST(WavSettings, ReadStopsAtTheFirstMissingIntegerAndWritesEverything) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> ints;
        TWavSettings expected;
    };
    // The values are bps, eps, mode, file, outport, inport and srecord, in that order.
    TWavSettings allSet{1, 2, 1, "", 3, 4, true};
    TWavSettings firstTwo;
    firstTwo.bps = 1;
    firstTwo.eps = 2;
    // outport 3 and inport 4 are stored in the "mode missing" case, but reading ends at mode, so
    // both keep their defaults.
    TWavSettings beyondGap = firstTwo;
    const Case cases[] = {
        {"all",
         {{"bps", 1}, {"eps", 2}, {"mode", 1}, {"outport", 3}, {"inport", 4}, {"srecord", 1}},
         allSet},
        {"mode missing", {{"bps", 1}, {"eps", 2}, {"outport", 3}, {"inport", 4}}, beyondGap},
        {"none", {}, TWavSettings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryStore store;
        // The key is made in each case, so "none" reads a key without values.
        store.CreateKey("Wav");
        for (const auto& [name, value] : c.ints) store.WriteInteger("Wav", name, value);
        const TWavSettings s = TWavSettings::Read(store);
        EXPECT_EQ(s.bps, c.expected.bps);
        EXPECT_EQ(s.eps, c.expected.eps);
        EXPECT_EQ(s.mode, c.expected.mode);
        EXPECT_EQ(s.outport, c.expected.outport);
        EXPECT_EQ(s.inport, c.expected.inport);
        EXPECT_EQ(s.srecord, c.expected.srecord);
    }
    RegistryStore store;
    TWavSettings s{1, 1, 1, "/home/x/take.wav", 0, 2, true};
    // This store has no "Wav" key made beforehand, so Write has to manage without it.
    s.Write(store);
    const TWavSettings back = TWavSettings::Read(store);
    EXPECT_EQ(back.file, "/home/x/take.wav");
    // The stored numbers are choices, not the format's own values: 1, 1, 1 gives {22050, 2, 16},
    // and the defaults give {11025, 1, 8}.
    EXPECT_EQ(back.Format(), (TWavFormat{22050, 2, 16}));
    EXPECT_EQ(back.inport, 2);
    EXPECT_TRUE(back.srecord);
    EXPECT_EQ(TWavSettings{}.Format(), (TWavFormat{11025, 1, 8}));
}

TEST(WavDevices, WaveMapperEndsTheListAndStandsForTheDefault) {
    EXPECT_EQ(WaveDeviceList({}), std::vector<std::string>{"Wave Mapper"});
    EXPECT_EQ(WaveDeviceList({"a", "b"}), (std::vector<std::string>{"a", "b", "Wave Mapper"}));
    // The arguments are the list position and the number of real devices. With two devices,
    // positions 0 and 1 are real, and 2 is the added last entry. Positions outside the list also
    // give -1, so a stale setting falls back to the default device.
    EXPECT_EQ(WaveDeviceNumber(1, 2), 1);
    EXPECT_EQ(WaveDeviceNumber(2, 2), -1);  // "Wave Mapper"
    EXPECT_EQ(WaveDeviceNumber(7, 2), -1);  // a device that has gone
    EXPECT_EQ(WaveDeviceNumber(-1, 2), -1);
}

}  // namespace
}  // namespace trovela
