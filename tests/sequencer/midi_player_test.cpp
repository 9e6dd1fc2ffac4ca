#include "sequencer/midi_player.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "common/song_builder.h"
#include "midi/midi_track.h"
#include "platform/periodic_timer.h"
#include "sequencer/capture_fixture.h"
#include "sequencer/midi_output.h"
#include "sequencer/track_outputs.h"

namespace trovela {
namespace {

using test::Msg;
using PS = TMidiPlayerState;

// A player on the capture device whose timer the test steps by hand. The capture's mark is
// the step: 0 for the step PlayIt runs at once, k for the k-th timer step.
class MidiPlayerTest : public test::CaptureTest {
  protected:
    MidiPlayerTest() {
        auto timer = std::make_unique<TManualTimer>();
        timer_ = timer.get();
        player = std::make_unique<TMidiPlayer>(std::move(timer));
        player->SetOnStop([this](TMidiPlayer&) { ++stops; });
        player->SetOnPause([this](TMidiPlayer&) { ++pauses; });
        player->SetOnPlay([this](TMidiPlayer&) { ++plays; });
        player->SetOnEvent([this](TMidiPlayer&, const TEventData& e) {
            events.push_back({e.Status, e.Data[0], e.Data[1]});
        });
    }
    ~MidiPlayerTest() override {
        player.reset();
        outputs.SetActive(false);
    }

    // Routes the song, prepares it and starts playing (step 0 runs at once).
    void Play(bool pauseMode = false) {
        outputs.SetMidiData(&song.song);
        outputs.SetActive(true);
        player->SetTrackOutputs(&outputs);
        player->PrePlay(pauseMode);
        capture().Clear();
        events.clear();
        stops = pauses = plays = 0;
        step = 0;
        player->NewPlay();
    }

    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            capture().SetMark(++step);
            timer_->Step();
        }
    }

    std::vector<Msg> Notes() { return ShortsOf(0x80, 0x9F); }

    test::TModelSong song{480};
    TTrackOutputs outputs;
    TManualTimer* timer_ = nullptr;
    std::unique_ptr<TMidiPlayer> player;
    std::int64_t step = 0;
    int stops = 0, pauses = 0, plays = 0;
    std::vector<Msg> events;
};

TEST_F(MidiPlayerTest, EachEventGoesOutInTheStepWhoseTimeReachesIt) {
    song.Tempo(0, 500000);  // 500 ms per quarter note: a tick is 1.0417 ms
    struct Row {
        std::int32_t tick;
        std::int64_t step;
    } rows[] = {
        {0, 0},                    // PlayIt's own step covers 0 to 4 ms
        {4, 1},                    // 4.17 ms: the step from 4 to 8 ms
        {480, 124},                // exactly 500 ms, reached by the step ending at 500
        {481, 125}, {4800, 1249},  // 5 s
    };
    for (const Row& r : rows)
        song.Short(1, r.tick, 0x90, static_cast<std::uint8_t>(r.tick % 100), 1);
    Play();
    Step(1249);
    EXPECT_EQ(player->GetTime(), 1250 * 4);  // the song time is the count of steps
    std::vector<TCapturedMessage> sent;
    for (const auto& m : All())
        if (m.kind == TCapturedMessage::Kind::Short && m.Status() == 0x90) sent.push_back(m);
    ASSERT_EQ(sent.size(), std::size(rows));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].Data1(), rows[i].tick % 100);
        EXPECT_EQ(sent[i].mark, rows[i].step) << "tick " << rows[i].tick;
    }
}

TEST_F(MidiPlayerTest, AnEmptySongStopsTwoSecondsAfterTheStepThatFindsItsEnd) {
    song.Track(1);  // nothing but end-of-track events at tick 0
    Play();
    EXPECT_TRUE(player->GetEndOfSong());  // the first step reached the end
    Step(1);                              // finds the end: the ring-out begins
    Step(499);
    EXPECT_EQ(player->State(), PS::stPlaying);
    EXPECT_EQ(stops, 0);
    Step(1);  // 500 steps of 4 ms after the step that found the end
    EXPECT_EQ(player->State(), PS::stStopped);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(timer_->Running());
}

TEST_F(MidiPlayerTest, AMutedChannelKeepsItsControllersButNotItsNotesOrPrograms) {
    song.Short(1, 10, 0xC3, 10).Short(1, 10, 0xB3, 10, 30).Short(1, 10, 0x93, 60, 100);
    song.Short(1, 10, 0xE3, 0, 64).Short(2, 10, 0x90, 62, 100);
    Play();
    player->FMute[3] = true;
    Step(5);
    std::vector<Msg> expected = {{0xB3, 10, 30}, {0x90, 62, 100}};
    EXPECT_EQ(Shorts(), expected);
    // The console's note display still sees every message of the muted channel.
    std::vector<Msg> shown = {
        {0xC3, 10, 0}, {0xB3, 10, 30}, {0x93, 60, 100}, {0xE3, 0, 64}, {0x90, 62, 100}};
    EXPECT_EQ(events, shown);
}

TEST_F(MidiPlayerTest, TranspositionAndVelocityOffsetsAreClampedAndShownUnchanged) {
    song.Short(1, 0, 0x91, 120, 90).Short(1, 0, 0x91, 10, 0).Short(1, 0, 0x81, 120, 64);
    song.Short(1, 0, 0xA1, 10, 5);  // key pressure is not a note: left alone
    song.Short(2, 0, 0x90, 10, 90);
    Play();
    player->SetPosition(0);
    capture().Clear();
    events.clear();
    player->FTranspose[1] = 12;
    player->FVelocityOffset[1] = -127;
    Step(1);
    std::vector<Msg> expected = {
        {0x91, 127, 1}, {0x91, 22, 0}, {0x81, 127, 64}, {0xA1, 10, 5}, {0x90, 10, 90}};
    EXPECT_EQ(Shorts(), expected);
    EXPECT_EQ(events.front(), (Msg{0x91, 120, 90}));
}

TEST_F(MidiPlayerTest, SeekingBackSilencesNotesResendsSettingsAndPlaysOnFromTheTarget) {
    song.Tempo(0, 500000);
    song.Short(2, 0, 0xC2, 33).Short(2, 100, 0xB2, 10, 20).Short(2, 200, 0x92, 60, 100);
    song.Short(2, 1000, 0x82, 60, 0).Short(2, 1500, 0x92, 64, 100).Short(2, 2000, 0x82, 64, 0);
    Play();
    Step(250);  // 1 s: the note at tick 200 sounds
    capture().Clear();
    player->SetPosition(150);
    std::vector<Msg> expected = {{0x82, 60, 0}, {0xC2, 33, 0}, {0xB2, 10, 20}};
    EXPECT_EQ(Shorts(), expected);
    EXPECT_EQ(player->State(), PS::stPlaying);
    EXPECT_EQ(player->GetPosition(), 150);
    capture().Clear();
    Step(60);  // tick 200 comes again about 52 ms later
    std::vector<Msg> again = {{0x92, 60, 100}};
    EXPECT_EQ(Shorts(), again);
}

TEST_F(MidiPlayerTest, SeekingInAFormat0SongResendsNothing) {
    song.Tempo(0, 500000).Short(0, 0, 0xC0, 33).Short(0, 100, 0xB0, 10, 20);
    song.Short(0, 200, 0x90, 60, 100).Short(0, 2000, 0x80, 60, 0);
    Play();
    Step(250);
    capture().Clear();
    player->SetPosition(150);
    std::vector<Msg> released = {{0x80, 60, 0}};
    EXPECT_EQ(Shorts(), released);
}

TEST_F(MidiPlayerTest, WithSysexOffNoSystemExclusiveGoesOutWhilePlayingOrSeeking) {
    song.Sysex(1, 0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).Sysex(1, 500, {0x43, 0x10, 0xF7});
    song.Short(1, 1000, 0x90, 60, 1);
    player->SetSysex(false);
    Play();
    Step(300);
    player->SetPosition(800);
    player->SetPosition(0);
    Step(100);
    EXPECT_EQ(CountKind(TCapturedMessage::Kind::Long), 0);

    player->SetSysex(true);
    player->SetPosition(0);
    capture().Clear();
    player->SetPosition(800);  // skipped over: both are sent while chasing
    EXPECT_EQ(CountKind(TCapturedMessage::Kind::Long), 2);
}

TEST_F(MidiPlayerTest, PreparingASongSendsItsSystemExclusiveOnce) {
    song.Sysex(1, 0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).Short(1, 960, 0x90, 60, 1);
    outputs.SetMidiData(&song.song);
    outputs.SetActive(true);
    capture().Clear();
    player->SetTrackOutputs(&outputs);  // walks to the song's end
    player->PrePlay(false);             // already there: nothing more
    EXPECT_EQ(CountKind(TCapturedMessage::Kind::Long), 1);
    EXPECT_TRUE(ShortsOf(0x80, 0xEF).empty());  // no channel message before the song starts
    capture().Clear();
    player->NewPlay();  // and played at tick 0
    EXPECT_EQ(CountKind(TCapturedMessage::Kind::Long), 1);
}

TEST_F(MidiPlayerTest, FastForwardPlaysFourTimesTheMillisecondsPerStepWithoutAJump) {
    song.Tempo(0, 500000).Short(1, 48000, 0x90, 60, 1);
    Play();
    Step(9);
    EXPECT_EQ(player->GetTime(), 40);
    player->SetFastForward(true);
    EXPECT_EQ(player->State(), PS::stFastForward);
    Step(10);
    EXPECT_EQ(player->GetTime(), 40 + 160);
    player->SetFastForward(false);
    EXPECT_EQ(player->State(), PS::stPlaying);
    EXPECT_EQ(player->GetTime(), 200);
    Step(1);
    EXPECT_EQ(player->GetTime(), 204);
}

TEST_F(MidiPlayerTest, PausingHoldsTheSongWithoutSilencingItAndResumingGoesOn) {
    song.Tempo(0, 500000).Short(1, 0, 0x90, 60, 100).Short(1, 960, 0x80, 60, 0);
    Play();
    player->SetPaused(true);
    EXPECT_EQ(pauses, 1);
    Step(1000);
    EXPECT_EQ(player->GetTime(), 4);
    EXPECT_EQ(Notes(), (std::vector<Msg>{{0x90, 60, 100}}));  // the note still sounds
    player->SetPaused(false);
    EXPECT_EQ(player->State(), PS::stPlaying);
    Step(250);
    EXPECT_EQ(Notes().back(), (Msg{0x80, 60, 0}));
}

TEST_F(MidiPlayerTest, AStepThatFindsTheUiThreadHoldingThePlayerRunsWithTheNextOne) {
    song.Tempo(0, 500000).Short(1, 48000, 0x90, 60, 1);
    Play();
    Step(9);
    player->SetPaused(true);
    // The timer fires on its own thread while the UI thread is inside SetPaused.
    player->SetOnPlay([this](TMidiPlayer&) { std::thread([this] { timer_->Step(); }).join(); });
    player->SetPaused(false);
    EXPECT_EQ(player->StepsDeferred(), 1);
    EXPECT_EQ(player->GetTime(), 40);
    Step(1);  // runs the deferred step too: the song keeps to the clock
    EXPECT_EQ(player->GetTime(), 48);
}

TEST_F(MidiPlayerTest, StepsMissedWhileThePositionMovesAreNotCaughtUp) {
    song.Tempo(0, 500000).Short(1, 100, 0xC0, 1).Short(1, 48000, 0x90, 60, 1);
    Play();
    // The program change is resent while the UI thread moves the position; the timer fires
    // meanwhile.
    player->SetOnEvent([this](TMidiPlayer&, const TEventData&) {
        std::thread([this] { timer_->Step(); }).join();
    });
    player->SetPosition(480);
    player->SetOnEvent(nullptr);
    EXPECT_EQ(player->StepsDeferred(), 1);
    std::int32_t time = player->GetTime();
    Step(1);
    EXPECT_EQ(player->GetTime(), time + 4);
}

TEST_F(MidiPlayerTest, StopSilencesTheSongAndFiresOnStopEvenWhenAlreadyStopped) {
    song.Short(1, 0, 0x90, 60, 100).Short(1, 9600, 0x80, 60, 0);
    Play();
    player->Stop();
    EXPECT_EQ(Notes().back(), (Msg{0x80, 60, 0}));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(timer_->Running());
    player->Stop();
    EXPECT_EQ(stops, 2);
}

TEST_F(MidiPlayerTest, PlayingAgainAfterAStopSoundsFromWhereItStopped) {
    song.Tempo(0, 500000).Short(1, 0, 0x90, 60, 100).Short(1, 960, 0x90, 62, 100);
    Play();
    player->Stop();
    capture().Clear();
    player->SetPlay(true);
    Step(250);
    EXPECT_EQ(Notes(), (std::vector<Msg>{{0x90, 62, 100}}));
}

TEST_F(MidiPlayerTest, InPauseModeTheSongWaitsPausedAndAtItsEndRewindsInsteadOfStopping) {
    song.Tempo(0, 500000).Short(1, 0, 0xC0, 7).Short(1, 0, 0x90, 60, 100).Short(1, 48, 0x80, 60, 0);
    Play(true);
    EXPECT_EQ(player->State(), PS::stPaused);  // prepared, no timer yet
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(timer_->Running());
    EXPECT_TRUE(events.empty());
    player->PlayIt(1);
    Step(12);  // tick 48 (50 ms) is reached in step 12: every track is walked
    EXPECT_EQ(player->State(), PS::stPlaying);
    Step(1);  // the next step finds the end
    EXPECT_EQ(player->State(), PS::stPaused);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(player->GetPosition(), 0);
    EXPECT_FALSE(timer_->Running());
    // Playing again starts from the first events.
    capture().Clear();
    player->PlayIt(1);
    EXPECT_EQ(Notes(), (std::vector<Msg>{{0x90, 60, 100}}));
}

TEST_F(MidiPlayerTest, WithoutActiveOutputsNothingPlays) {
    player->PrePlay(false);
    player->NewPlay();
    player->PlayIt(1);
    EXPECT_EQ(player->State(), PS::stStopped);
    EXPECT_EQ(stops, 3);
    EXPECT_FALSE(timer_->Running());
}

TEST_F(MidiPlayerTest, TheSongsVolumeExpressionAndReverbPassThroughTheMasterOffsets) {
    song.Short(1, 0, 0xB0, 7, 100).Short(1, 0, 0xB0, 11, 120).Short(1, 0, 0xB0, 91, 50);
    song.Short(1, 100, 0x90, 1, 1);
    outputs.SetMidiData(&song.song);
    outputs.SetActive(true);
    player->SetTrackOutputs(&outputs);
    player->VolumeSet(-20);
    player->ExpressionSet(10);
    player->ReverbSet(-60);
    Play();
    std::vector<Msg> expected = {{0xB0, 7, 80}, {0xB0, 11, 127}, {0xB0, 91, 0}};
    EXPECT_EQ(ShortsOf(0xB0, 0xB0), expected);
    player->VolumeSet(0);
    player->ExpressionSet(0);
    player->ReverbSet(0);
}

TEST_F(MidiPlayerTest, MarkersReachTheirHandlersOnlyWhilePlaying) {
    song.Tempo(0, 500000).Meta(TMidiData::kSynchroTrack, 0, 0x60).Chord(0, 3);
    song.Meta(TMidiData::kSynchroTrack, 480, 0x61).Short(1, 960, 0x90, 60, 1);
    std::vector<int> synchro, chords, metas;
    player->SetOnSynchro([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
        synchro.push_back(t.Payload(e)[0]);
    });
    player->SetOnChord(
        [&](TMidiPlayer&, const TMidiTrack&, const TMidiEventData&) { chords.push_back(1); });
    player->SetOnMetaEvent([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
        if (e.Status == 0xFF) metas.push_back(t.Payload(e)[0]);
    });
    Play();
    Step(130);
    // Every event of the marker tracks is handed on, their end-of-track included.
    EXPECT_EQ(synchro, (std::vector<int>{0x60, 0x61, 0x2F}));
    EXPECT_EQ(chords.size(), 2u);
    synchro.clear();
    player->SetPaused(true);
    player->SetPosition(0);  // chasing while paused: markers are not handed on
    player->SetPosition(700);
    EXPECT_TRUE(synchro.empty());
    EXPECT_FALSE(metas.empty());
}

// The device reports how late its sound is heard; a lyric marker then reaches its handler that
// many real milliseconds after its note went out, counted from the note's own time within
// its 4 ms step, to the nearest step; the steps count real time even in fast forward.
TEST_F(MidiPlayerTest, MarkersWaitForTheDevicesHeardLatencyAfterTheirNotes) {
    // 480 ms per quarter note: a tick is exactly 1 ms, so the notes fall 1, 2 and 3 ms into
    // their steps.
    song.Tempo(0, 480000);
    for (std::int32_t tick : {481, 962, 1443}) {
        song.Short(1, tick, 0x90, 60, 100).Meta(TMidiData::kSynchroTrack, tick, 0x60);
        song.Chord(tick, 0);
    }
    // Steps after each note's step: the first with a start no more than half a step before
    // the note's time in its step + the latency.
    struct Case {
        std::int32_t latencyUs;
        bool fastForward;
        std::array<int, 3> stepsLater;
    } cases[] = {
        {0, false, {0, 0, 0}},        // nothing known: with the note, as before
        {1000, false, {0, 1, 1}},     // 2, 3, 4 ms after the step's start
        {40000, false, {10, 10, 11}}, // 41, 42, 43 ms
        {38000, false, {10, 10, 10}}, // 39, 40, 41 ms (without the note's time: 9 steps)
        {85000, false, {21, 22, 22}}, // 86, 87, 88 ms
        // Fast forward: 16 song ms a step, from the 4 ms of the first step on, so the notes
        // fall 13, 14, 15 song ms (3.25 to 3.75 real ms) into their steps: 43.25 to 43.75 ms.
        {40000, true, {11, 11, 11}},
    };
    // Switched off, the markers go out with their notes whatever the latency.
    player->SetFollowHeardLatency(false);
    {
        std::vector<std::int64_t> synchroSteps;
        player->SetOnSynchro([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
            if (t.Payload(e)[0] == 0x60) synchroSteps.push_back(step);
        });
        Play();
        capture().SetHeardLatencyUs(40000);
        Step(400);
        std::vector<std::int64_t> noteSteps;
        for (const TCapturedMessage& m : All())
            if (m.kind == TCapturedMessage::Kind::Short && m.Status() == 0x90) noteSteps.push_back(m.mark);
        EXPECT_EQ(synchroSteps, noteSteps);
        player->Stop();
    }
    player->SetFollowHeardLatency(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latencyUs << " us" << (c.fastForward ? " ff" : ""));
        std::vector<std::int64_t> synchroSteps, chordSteps;
        player->SetOnSynchro([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
            if (t.Payload(e)[0] == 0x60) synchroSteps.push_back(step);
        });
        player->SetOnChord([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
            if (t.Payload(e)[0] == 0x60) chordSteps.push_back(step);
        });
        Play();
        capture().SetHeardLatencyUs(c.latencyUs);
        if (c.fastForward) player->SetFastForward(true);
        Step(c.fastForward ? 200 : 700);
        std::vector<std::int64_t> noteSteps;
        for (const TCapturedMessage& m : All())
            if (m.kind == TCapturedMessage::Kind::Short && m.Status() == 0x90) noteSteps.push_back(m.mark);
        ASSERT_EQ(noteSteps.size(), 3u);
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < noteSteps.size(); ++i) expected.push_back(noteSteps[i] + c.stepsLater[i]);
        EXPECT_EQ(synchroSteps, expected);
        EXPECT_EQ(chordSteps, expected);
        EXPECT_EQ(player->WaitingMarkers(), 0);
        player->Stop();
    }
}

TEST_F(MidiPlayerTest, WaitingMarkersAreDroppedByAMoveAndHandedOnBeforeTheSongEnds) {
    song.Tempo(0, 500000);
    song.Short(1, 480, 0x90, 60, 100).Meta(TMidiData::kSynchroTrack, 480, 0x60);
    song.Short(1, 960, 0x80, 60, 0).Meta(TMidiData::kSynchroTrack, 960, 0x61);
    std::vector<int> synchro;
    player->SetOnSynchro([&](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
        synchro.push_back(t.Payload(e)[0]);
    });
    // A move while a marker waits: the marker of the old place never comes.
    Play();
    capture().SetHeardLatencyUs(100000);
    Step(130);  // the note at 500 ms went out, its marker waits 100 ms
    EXPECT_EQ(player->WaitingMarkers(), 1);
    EXPECT_TRUE(synchro.empty());
    player->SetPosition(0);
    EXPECT_EQ(player->WaitingMarkers(), 0);
    Step(30);
    EXPECT_TRUE(synchro.empty());
    player->Stop();

    // A latency longer than the ring-out: the last markers still come before the stop.
    Play();
    capture().SetHeardLatencyUs(3'000'000);
    int stopsBefore = stops;
    Step(2000);
    EXPECT_EQ(stops, stopsBefore + 1);
    EXPECT_EQ(synchro, (std::vector<int>{0x60, 0x61, 0x2F}));
}

TEST_F(MidiPlayerTest, ChangingAPatchWhilePlayingSendsItOnceAndPlaysNothingTwice) {
    song.Tempo(0, 500000).Short(1, 0, 0x90, 60, 100).Short(1, 480, 0x90, 62, 100);
    Play();
    Step(10);
    capture().Clear();
    player->ChangePatch(0, 19, 128);  // inserts a program change at tick 0 of track 1
    Step(200);
    std::vector<Msg> expected = {{0xC0, 19, 0}, {0x90, 62, 100}};
    EXPECT_EQ(ShortsOf(0x90, 0xCF), expected);
}

}  // namespace
}  // namespace trovela
