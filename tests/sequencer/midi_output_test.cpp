#include "sequencer/midi_output.h"

#include <gtest/gtest.h>

#include "common/song_builder.h"
#include "midi/midi_data.h"
#include "sequencer/capture_fixture.h"
#include "sequencer/track_outputs.h"

namespace trovela {
namespace {

using test::Msg;
using K = TCapturedMessage::Kind;

class MidiOutputTest : public test::CaptureTest {
  protected:
    static TEventData Body(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
        return TEventData{status, {d1, d2, 0, 0}};
    }
};

TEST_F(MidiOutputTest, TwoPortsOnOneDeviceShareOneOpeningUntilTheLastLeaves) {
    TMidiOutputPort a, b;
    b.SetPortId(-1);  // the mapper is the default device: the same opening
    a.SetActive(true);
    b.SetActive(true);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 1);
    EXPECT_EQ(a.Physical(), b.Physical());
    EXPECT_EQ(CountKind(K::Open), 1);
    a.SetActive(false);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 1);
    EXPECT_EQ(CountKind(K::Close), 0);
    b.SetActive(false);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 0);
    EXPECT_EQ(CountKind(K::Reset), 1);  // the device is silenced, then closed
    EXPECT_EQ(CountKind(K::Close), 1);
}

TEST_F(MidiOutputTest, ADeviceThatCannotOpenFailsWithUnableToOpenPort) {
    TMidiOutputPort port;
    port.SetPortId(5);  // the capture device is the only device
    try {
        port.SetActive(true);
        FAIL() << "opened a device that does not exist";
    } catch (const EMidiOutputPort& e) {
        EXPECT_STREQ(e.what(), "Unable to open port");
    }
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 0);
    port.SendShort(Body(0x90, 60, 100));  // ignored: not attached
    port.AllNotesOff();
    EXPECT_TRUE(Shorts().empty());
}

TEST_F(MidiOutputTest, AllNotesOffReleasesExactlyTheNotesThisPortStarted) {
    TMidiOutputPort a, b;
    a.SetActive(true);
    b.SetActive(true);
    a.SendShort(Body(0x90, 60, 100));
    a.SendShort(Body(0x90, 60, 90));  // the same key twice
    a.SendShort(Body(0x91, 62, 80));
    a.SendShort(Body(0x91, 62, 0));   // already released by a velocity-0 note-on
    b.SendShort(Body(0x92, 70, 80));  // another port's note stays
    EXPECT_EQ(a.NoteCount(0, 60), 2);
    capture().Clear();
    a.AllNotesOff();
    std::vector<Msg> expected = {{0x80, 60, 0}, {0x80, 60, 0}};
    EXPECT_EQ(Shorts(), expected);  // no controller 123 either
    EXPECT_EQ(a.NoteCount(0, 60), 0);
}

TEST_F(MidiOutputTest, AllNotesOffLiftsAHeldSustainPedalOnlyWhereItIsHeld) {
    TMidiOutputPort port;
    port.SetActive(true);
    port.SendShort(Body(0xB1, 64, 127));
    capture().Clear();
    port.AllNotesOff();
    std::vector<Msg> expected = {{0xB1, 64, 0}};
    EXPECT_EQ(Shorts(), expected);
}

TEST_F(MidiOutputTest, MasterVolumeOffsetsApplyToTheSongsValuesAndResendThem) {
    TMidiOutputPort port;
    port.SetActive(true);
    port.SetVolume(-20);
    capture().Clear();
    port.SendVolume(Body(0xB2, 7, 100));
    std::vector<Msg> sent = {{0xB2, 7, 80}};
    EXPECT_EQ(Shorts(), sent);
    capture().Clear();
    port.SetVolume(40);
    std::vector<Msg> resent;
    for (std::uint8_t c = 0; c < 16; ++c)
        resent.push_back({static_cast<std::uint8_t>(0xB0 | c), 7, 127});
    EXPECT_EQ(Shorts(), resent);  // 100 + 40 and 90 + 40, both clamped to 127
    port.SetVolume(0);
    EXPECT_EQ(TMidiOutputPort::MasterVolume(), 0);
}

TEST_F(MidiOutputTest, ResetControllersSendsBankSelectEverywhereAndOnlyWhatChanged) {
    TMidiOutputPort port;
    port.SetActive(true);
    port.SendShort(Body(0xB5, 10, 20));  // pan of channel 5
    capture().Clear();
    port.ResetControllers();
    std::vector<Msg> expected;
    for (std::uint8_t c = 0; c < 16; ++c) {
        expected.push_back({static_cast<std::uint8_t>(0xB0 | c), 0, 0});
        if (c == 5) expected.push_back({0xB5, 10, 64});
    }
    EXPECT_EQ(Shorts(), expected);
    capture().Clear();
    port.ResetControllers();  // nothing left to restore
    EXPECT_EQ(Shorts().size(), 16u);
}

TEST_F(MidiOutputTest, ResetControllersKeepsVolumeUnsentAndAddsTheMasterOffsets) {
    TMidiOutputPort port;
    port.SetActive(true);
    port.SetExpression(-27);
    port.SetReverb(100);
    port.SendShort(Body(0xB0, 7, 30));
    port.SendShort(Body(0xB0, 11, 50));
    port.SendShort(Body(0xB0, 91, 0));
    capture().Clear();
    port.ResetControllers();
    std::vector<Msg> channel0 = {{0xB0, 0, 0}, {0xB0, 11, 100}, {0xB0, 91, 127}};
    std::vector<Msg> sent = Shorts();
    sent.resize(3);
    EXPECT_EQ(sent, channel0);
    port.SetExpression(0);
    port.SetReverb(0);
}

TEST_F(MidiOutputTest, DetachingReleasesNotesResetsControllersAndClosesTheDevice) {
    {
        TMidiOutputPort port;
        port.SetActive(true);
        port.SendShort(Body(0x93, 64, 100));
        port.SendShort(Body(0xB3, 1, 90));  // modulation
        port.SendShort(Body(0xC3, 40));
        capture().Clear();
    }  // destroyed: detached
    std::vector<TCapturedMessage> m = All();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front().kind, K::Short);
    EXPECT_EQ(m.front().message, 0x004083u);  // the note-off first
    EXPECT_EQ(m[m.size() - 2].kind, K::Reset);
    EXPECT_EQ(m.back().kind, K::Close);
    std::vector<Msg> modulation = ShortsOf(0xB3, 0xB3);
    EXPECT_EQ(modulation.back(), (Msg{0xB3, 1, 0}));
}

TEST_F(MidiOutputTest, TheRoutingGivesEachTrackAPortOnItsChannelsDevice) {
    test::TModelSong s;
    s.Short(1, 0, 0x92, 60, 1).Short(2, 0, 0x93, 60, 1);
    s.Track(1).FChannel = 2;
    s.Track(2).FChannel = 3;
    TTrackOutputs outputs;
    outputs.FChannelPort[3] = -1;  // the mapper
    outputs.SetMidiData(&s.song);
    EXPECT_NE(outputs.GetTrackPort(1), nullptr);  // ports on the default device, inactive
    EXPECT_FALSE(outputs.GetTrackPort(1)->Active());
    EXPECT_EQ(outputs.GetTrackPort(0), nullptr);
    outputs.SetActive(true);
    ASSERT_NE(outputs.GetTrackPort(0), nullptr);
    EXPECT_EQ(outputs.GetTrackPort(1)->PortId(), 0);
    EXPECT_EQ(outputs.GetTrackPort(2)->PortId(), -1);
    EXPECT_TRUE(outputs.GetTrackPort(2)->Active());
    EXPECT_EQ(outputs.GetTrackPort(3), nullptr);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 1);
    outputs.SetActive(false);
    EXPECT_EQ(outputs.GetTrackPort(1), nullptr);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 0);
}

TEST_F(MidiOutputTest, ActivatingWithAnUnopenableDeviceLeavesNothingOpen) {
    test::TModelSong s;
    s.Short(1, 0, 0x90, 60, 1).Short(2, 0, 0x91, 60, 1);
    s.Track(2).FChannel = 1;
    TTrackOutputs outputs;
    outputs.FChannelPort[1] = 9;
    outputs.SetMidiData(&s.song);
    EXPECT_THROW(outputs.SetActive(true), EMidiOutputPort);
    EXPECT_FALSE(outputs.Active());
    EXPECT_EQ(outputs.GetTrackPort(1), nullptr);
    EXPECT_EQ(TPhysicalOutputPort::OpenCount(), 0);
}

TEST_F(MidiOutputTest, ChangePatchWritesTheSongAndSendsTheProgramAtOnce) {
    test::TModelSong s;
    s.Short(1, 0, 0xC0, 5).Short(1, 10, 0x90, 60, 1);
    s.Short(2, 0, 0x90, 62, 1);
    TTrackOutputs outputs;
    outputs.SetMidiData(&s.song);
    outputs.SetActive(true);
    capture().Clear();
    outputs.ChangePatch(0, 19, 5);
    std::vector<Msg> sent = {{0xC0, 19, 0}};
    EXPECT_EQ(Shorts(), sent);
    EXPECT_EQ(s.song.GetTrack(1)->GetBuffer()[0].Data[0], 19);  // rewritten
    // Inserted at tick 0, after the events already there.
    EXPECT_EQ(s.song.GetTrack(2)->GetBuffer()[1].Status, 0xC0);
    std::int32_t tick = s.song.GetTrack(2)->GetBuffer()[1].Tick;
    EXPECT_EQ(tick, 0);
    outputs.ChangePatch(0, 128, 19);  // not a program: nothing happens
    EXPECT_EQ(Shorts().size(), 1u);
    outputs.SetActive(false);
}

}  // namespace
}  // namespace trovela
