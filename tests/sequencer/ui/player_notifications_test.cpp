// The player thread and the sequencer's notifications reaching the windows of the Qt UI
// thread as posted events.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>
#include <tuple>
#include <vector>

#include "midi/midi_data.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "platform/ui/message_receiver.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/ui/window_message_event.h"
#include "sequencer/player_thread.h"
#include "sequencer/track_outputs.h"
#include "sequencer/ui/qt_ui_thread.h"

namespace trovela {
namespace {

using Received = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;

// A plain receiver standing for a window, keeping what it receives.
struct Window {
    // The lambda holds this window's address, so a Window must stay where it was built. With no
    // context object given to connect, it runs in the thread that emits the signal, and got has no
    // lock.
    Window() {
        QObject::connect(&receiver, &TMessageReceiver::Received,
                         [this](quint32 m, quintptr w, qintptr l) { got.emplace_back(m, w, l); });
    }
    std::vector<std::intptr_t> Params(std::uint32_t message) const {
        std::vector<std::intptr_t> out;
        for (const auto& [m, w, l] : got)
            if (m == message) out.push_back(l);
        return out;
    }
    int Count(std::uint32_t message) const { return static_cast<int>(Params(message).size()); }
    TMessageReceiver receiver;
    std::vector<Received> got;
};

// Runs the event loop until `done` or 5 seconds.
template <typename F>
bool ProcessUntil(F done) {
    // The condition is tested before the first pass, and processEvents returns once the queue is
    // empty, so the loop polls rather than sleeps.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 5000) return false;
    }
    // One more pass after success delivers events still queued, so an exact count checked
    // afterwards also notices a message too many.
    QCoreApplication::processEvents();
    return true;
}

TEST(QtMessagePosterTest, MessagesFromAnotherThreadArriveAsEventsInOrder) {
    TQtMessagePoster poster;
    Window console;
    poster.SetReceiver(TMessageTarget::Console, &console.receiver);
    // The thread is joined before the event loop runs, so its messages wait in the queue until
    // then: 1000 events and one stop make the 1001 expected below. The karaoke message has no
    // receiver, yet Dropped must stay 0.
    std::thread timer([&] {
        for (int i = 0; i < 1000; ++i) poster.Post(TMessageTarget::Console, WM_PLAYER_EVENT, 0, i);
        poster.Post(TMessageTarget::Karaoke, WM_KARA_SYNCHRO, 0, 0x60);  // nobody listens
        poster.Post(TMessageTarget::Console, WM_PLAYER_STOP, 0, 0);
    });
    timer.join();
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_STOP) == 1; }));
    ASSERT_EQ(console.got.size(), 1001u);
    // The literal 1629 pins the number behind WM_PLAYER_EVENT, so changing the constant fails
    // here.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(console.got[static_cast<std::size_t>(i)], Received(1629, 0, i));
    EXPECT_EQ(poster.Dropped(), 0u);
}

// A song with a channel message, lyric markers and a chord, played through the player
// thread with its timer stepped by hand.
class PlayerThreadTest : public testing::Test {
  protected:
    void SetUp() override {
        service.UseCaptureDevice(true);
        service.Capture().Clear();
        song.New();
        song.SetPPQN(480);
        song.AddNewTrack(1);
        TEventData program{0xC0, {5, 0, 0, 0}};
        TEventData note{0x90, {60, 100, 0, 0}};
        TEventData off{0x80, {60, 0, 0, 0}};
        song.GetTrack(1)->InsertEvent(0, program, 0);
        song.GetTrack(1)->InsertEvent(10, note, 0);
        song.GetTrack(1)->InsertEvent(100, off, 0);
        song.AddNewTrack(TMidiData::kSynchroTrack);
        song.AddNewTrack(TMidiData::kChordTrack);
        song.GetTrack(TMidiData::kSynchroTrack)->InsertMetaEvent(10, 0x60, 0, nullptr);
        song.GetTrack(TMidiData::kSynchroTrack)->InsertMetaEvent(100, 0x61, 0, nullptr);
        // Only the first chord byte is nonzero; it comes back as the 7 in WM_KARA_CHORD, while the
        // synchro markers come back as their types 0x60 and 0x61.
        std::uint8_t chord[8] = {7, 0, 0, 0, 0, 0, 0, 0};
        song.GetTrack(TMidiData::kChordTrack)->InsertMetaEvent(10, 0x60, 8, chord);
        poster.SetReceiver(TMessageTarget::Console, &console.receiver);
        poster.SetReceiver(TMessageTarget::Karaoke, &karaoke.receiver);
        // Ownership of the timer moves into THPlayer, so the raw pointer is taken first and is
        // valid only while thread lives.
        auto t = std::make_unique<TManualTimer>();
        timer = t.get();
        outputs.SetMidiData(&song);
        outputs.SetActive(true);
        thread = std::make_unique<THPlayer>(outputs, host, poster, ui, std::move(t));
    }
    // The player goes first, while the outputs, host and posters it was given still exist. Tests
    // that have already reset it lose nothing, since resetting an empty unique_ptr does nothing.
    void TearDown() override {
        thread.reset();
        outputs.SetActive(false);
        service.UseCaptureDevice(false);
    }
    void Step(int n) {
        for (int i = 0; i < n; ++i) timer->Step();
    }
    // The count is read before the start, so the wait is for this song and not an earlier one. The
    // event loop must run meanwhile, because the start's steps are queued for the UI thread, here
    // the test's own.
    void StartAndWait(bool request) {
        int before = thread->SongsRun();
        thread->StartSong(request);
        ASSERT_TRUE(ProcessUntil([&] { return thread->SongsRun() == before + 1; }));
    }

    TMidiDeviceService& service = TMidiDeviceService::Instance();
    TMidiData song;
    TTrackOutputs outputs;
    TPlainPlayerHost host;
    TQtMessagePoster poster;
    TQtUiThreadPoster ui;
    Window console, karaoke;
    TManualTimer* timer = nullptr;
    std::unique_ptr<THPlayer> thread;
};

TEST_F(PlayerThreadTest, ASongIsPreparedResetAndStartedAndItsNotificationsArriveInOrder) {
    host.synthReset = 1;  // GS
    StartAndWait(false);
    EXPECT_EQ(host.songLength, 125);  // tick 100 at 600 ms per quarter note of 480 ticks
    EXPECT_EQ(host.displayStarts, 1);
    EXPECT_EQ(thread->Player().State(), TMidiPlayerState::stPlaying);
    Step(200);
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_EVENT) == 3; }));
    // Each parameter packs the status in the low byte and the data bytes above it: 0x643C90 is
    // status 0x90, key 0x3C = 60 and velocity 0x64 = 100.
    EXPECT_EQ(console.Params(WM_PLAYER_EVENT),
              (std::vector<std::intptr_t>{0x05C0, 0x643C90, 0x3C80}));
    EXPECT_EQ(karaoke.Params(WM_KARA_SYNCHRO), (std::vector<std::intptr_t>{0x60, 0x61}));
    EXPECT_EQ(karaoke.Params(WM_KARA_CHORD), (std::vector<std::intptr_t>{7}));  // no end-of-track
    for (const auto& [m, w, l] : console.got) EXPECT_EQ(w, 0u);
    // The GS reset went out before any channel message.
    std::vector<TCapturedMessage> sent = service.Capture().Messages();
    auto reset = std::find_if(sent.begin(), sent.end(),
                              [](auto& m) { return m.kind == TCapturedMessage::Kind::Long; });
    ASSERT_NE(reset, sent.end());
    EXPECT_EQ(reset->bytes.size(), 11u);
    EXPECT_EQ(reset->bytes[1], 0x41);
    Step(600);  // the end and its ring-out
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_STOP) == 1; }));
    EXPECT_EQ(std::get<0>(console.got.back()), WM_PLAYER_STOP);
}

// Pausing needs both the host's option and the request passed to StartSong. After PlayIt, the
// program change at tick 0 and the note at tick 10, 12.5 ms into the song at 600 ms per 480 ticks,
// must be posted within ten steps.
TEST_F(PlayerThreadTest, AStartPausedSongWaitsAtTickZeroAndSendsNoEventsUntilPlay) {
    host.startPaused = true;
    StartAndWait(true);
    EXPECT_EQ(thread->Player().State(), TMidiPlayerState::stPaused);
    EXPECT_EQ(host.pauses, 1);  // the console's pause handler ran on the UI thread
    Step(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(console.Count(WM_PLAYER_EVENT), 0);
    thread->Player().PlayIt(1);
    Step(10);
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_EVENT) >= 2; }));
}

TEST_F(PlayerThreadTest, TheStartPausedOptionAloneOrTheRequestAloneDoesNotPause) {
    host.startPaused = true;
    StartAndWait(false);
    EXPECT_EQ(thread->Player().State(), TMidiPlayerState::stPlaying);
    thread->Player().Stop();
    host.startPaused = false;
    StartAndWait(true);
    EXPECT_EQ(thread->Player().State(), TMidiPlayerState::stPlaying);
}

// After a paused start, the song's end is reported as a pause instead of a stop. Stepping on a
// second thread makes that pause arrive as a message, so host.pauses stays at the 1 counted when
// the song was opened.
TEST_F(PlayerThreadTest, TheEndOfAPauseModeSongOnTheTimerThreadIsPostedToTheConsole) {
    host.startPaused = true;
    StartAndWait(true);
    thread->Player().PlayIt(1);
    std::thread timerThread([this] { Step(200); });
    timerThread.join();
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_PAUSE) == 1; }));
    EXPECT_EQ(console.Count(WM_PLAYER_STOP), 0);
    EXPECT_EQ(host.pauses, 1);  // only the first pause ran here directly
}

TEST_F(PlayerThreadTest, AMutedChannelStillMovesTheNoteDisplay) {
    StartAndWait(false);
    thread->Player().FMute[0] = true;
    // Cleared after the start, so the capture holds only what was sent once the channel was muted.
    service.Capture().Clear();
    Step(200);
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_EVENT) == 3; }));
    for (const TCapturedMessage& m : service.Capture().Messages())
        EXPECT_FALSE(m.kind == TCapturedMessage::Kind::Short && m.Status() == 0x90);
}

TEST_F(PlayerThreadTest, ANewSongWhileOnePlaysStopsTheOldOneFirst) {
    StartAndWait(false);
    Step(5);
    thread->Player().Stop();  // the console stops the old song before loading
    ASSERT_TRUE(ProcessUntil([&] { return console.Count(WM_PLAYER_STOP) == 1; }));
    StartAndWait(false);
    // SongsRun counts over the player's whole life, so the stopped song is included.
    EXPECT_EQ(thread->SongsRun(), 2);
    EXPECT_EQ(thread->Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(PlayerThreadTest, ClosingWhileASongPlaysPostsNoStop) {
    StartAndWait(false);
    Step(5);
    thread.reset();
    // The second pass picks up anything posted while the first was running.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(console.Count(WM_PLAYER_STOP), 0);
}

// No event loop runs between StartSong and the reset, so the queued steps are still undelivered
// when THPlayer goes. The pass afterwards must not run them, which displayStarts at 0 shows.
TEST_F(PlayerThreadTest, ClosingBeforeTheUiThreadRanTheStepsRunsNothing) {
    thread->StartSong(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the steps are queued
    thread.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.displayStarts, 0);
}

}  // namespace
}  // namespace trovela
