// The player console wired to the karaoke window and the piano window as the program wires
// them: the lyrics built into the karaoke window and following the song, the lyric delay
// and keys of the karaoke window reaching the console, the piano following the lyric
// channel and the played notes, and closing and unwiring.

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "app/window_wiring.h"
#include "console/ui/console_fixture.h"
#include "console/ui/midi_keyboard.h"
#include "console/ui/note_display.h"
#include "console/ui/piano_window.h"
#include "lyrics/ui/control_panel.h"
#include "lyrics/ui/karaoke_window.h"
#include "midi/midi_track.h"

namespace trovela::test {
namespace {

// Both song makers below set a tempo of 500000 microseconds a quarter, so 480 ticks are one beat
// and last half a second.
constexpr int kPPQN = 480;

// A karaoke song: two title lines, two lines of lyrics as text events, one melody note per
// syllable.
TSongBuilder TwoLineLyricSong() {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Meta(1, 0, 0x01, "@TMy Song");
    song.Meta(1, 0, 0x01, "@TSinger");
    // In karaoke text events a leading backslash starts a new screen and a slash a new line, so
    // these four read "Hello" and "world again".
    const char* syllables[] = {"\\Hel", "lo", "/world", " again"};
    for (int i = 0; i < 4; ++i) {
        // The ticks are 480, 960, 1440 and 1920. The first beat stays empty, and a note of 400
        // ticks ends before the next syllable starts.
        const std::int32_t tick = 480 + i * 480;
        song.Meta(1, tick, 0x01, syllables[i]);
        song.Note(2, tick, 0, 60 + i, 100, 400);
    }
    return song;
}

// 120 beats per minute: the second note (tick 480) comes after 124 steps.
TSongBuilder TwoNotes() {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 5);
    song.Note(1, 0, 0, 60, 100, 480);
    song.Note(1, 480, 0, 62, 90, 480);
    return song;
}

class WindowWiringTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        piano = std::make_unique<TPiano1>();
        kara = std::make_unique<TKara>();
        // The wiring is handed the console and both windows by reference, so all three must exist
        // before it is built.
        wiring = std::make_unique<TWindowWiring>(nullptr, *console, *piano, *kara);
    }
    void TearDown() override {
        // The wiring goes first, while the console and windows it refers to still exist; any of
        // them destroyed earlier would leave it a dangling reference.
        wiring.reset();
        console.reset();
        kara.reset();
        piano.reset();
        ConsoleTest::TearDown();
    }
    std::unique_ptr<TPiano1> piano;
    std::unique_ptr<TKara> kara;
    std::unique_ptr<TWindowWiring> wiring;
};

TEST_F(WindowWiringTest, LoadingBuildsTheLyricsAndTakesTheSongTitle) {
    Load(Write(TwoLineLyricSong(), "song.kar"));
    EXPECT_EQ(console->windowTitle(), "My Song   Singer");
    EXPECT_GT(kara->Timeline().Count(), 4);
    EXPECT_EQ(kara->SongKind(), TKara::TSongKind::Midi);
    EXPECT_TRUE(kara->Playing()) << "the player thread started the display timer";
    // The display timer's console fields come from the sequencer.
    Step(130);
    ASSERT_TRUE(kara->Links().RefreshConsoleFields);
    // Called by hand in place of the display timer, so the fields are filled at a known position
    // in the song.
    kara->Links().RefreshConsoleFields();
    // The second beat starts at tick 480, after 124 steps, so 130 steps end just inside it. Bars
    // are shown from 0 and beats from 1, which gives 0 and 2; the tempo is 60000000 / 500000 =
    // 120.
    EXPECT_EQ(console->BarField()->text(), "0");
    EXPECT_EQ(console->BeatField()->text(), "2");
    EXPECT_EQ(console->BpmField()->text(), "120");
}

TEST_F(WindowWiringTest, SeekingMovesTheLyricsToTheNextSyllable) {
    Load(Write(TwoLineLyricSong(), "song.kar"));
    // Tick 900 lies between the syllables at 480 and 960, so the next one due is the one at 960
    // and none is active yet.
    console->SeekTo(900);
    const TLyricTimeline& timeline = kara->Timeline();
    // Both bounds are asserted, not just expected: a negative index cast to size_t below would
    // read far outside the chain.
    ASSERT_GE(timeline.NextSyllable, 0);
    ASSERT_LT(timeline.NextSyllable, timeline.Count());
    EXPECT_EQ(timeline.Chain[static_cast<std::size_t>(timeline.NextSyllable)].StartTime, 960);
    EXPECT_EQ(timeline.ActiveSyllable, -1);
}

TEST_F(WindowWiringTest, AChangedLyricDelayMovesTheMarkersOfTheLoadedSong) {
    Load(Write(TwoLineLyricSong(), "song.kar"));
    const TMidiTrack* synchro = Session().Song().GetTrack(TMidiData::kSynchroTrack);
    ASSERT_NE(synchro, nullptr);
    ASSERT_GT(synchro->Count(), 1);
    const std::int32_t before = synchro->GetBuffer()[0].Tick;
    // The new delay is set relative to the current one, so the test holds whatever the default is.
    // The same track pointer is read before and after: the markers move in the song already
    // loaded, without another load.
    kara->SetMidiDelay(kara->MidiDelay() + 25);
    const std::int32_t after = synchro->GetBuffer()[0].Tick;
    EXPECT_EQ(after, before + 25);
}

TEST_F(WindowWiringTest, TheStopHidesTheKaraokeWindowWhenItsAutoCloseIsOn) {
    kara->Options().AutoClose = true;
    // Shown before the song is loaded, so that finding it hidden at the end says something about
    // the stop.
    kara->show();
    Load(Write(TwoLineLyricSong(), "song.kar"));
    console->StopSong();
    Deliver();
    EXPECT_FALSE(kara->Playing());
    EXPECT_FALSE(kara->isVisible());
    EXPECT_EQ(libraryStops, 1);
}

TEST_F(WindowWiringTest, KeysTypedInTheKaraokeWindowDriveTheConsole) {
    Load(Write(TwoLineLyricSong(), "song.kar"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent delivers the key at once and straight to the window, so the window needs neither
    // focus nor to be visible.
    QCoreApplication::sendEvent(kara.get(), &space);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(kara.get(), &enter);
    EXPECT_TRUE(console->isVisible()) << "Enter from another window shows the hidden console";
}

TEST_F(WindowWiringTest, ClosingTheConsoleClosesTheKaraokeWindow) {
    kara->show();
    console->show();
    console->close();
    EXPECT_FALSE(kara->isVisible());
}

TEST_F(WindowWiringTest, PlayedNotesReachTheNoteDisplayAndThePianoEvenWhenMuted) {
    console->show();
    piano->show();
    console->MuteBox(0)->click();
    Load(Write(TwoNotes()));
    // Loading takes the mutes from "All": unmuted again.
    EXPECT_FALSE(Player().FMute[0].load());
    console->MuteBox(0)->click();
    piano->Canal().setCurrentIndex(0);
    // Emptied so that only messages sent during the steps count; whatever loading sent would
    // otherwise be mixed in.
    Capture().Clear();
    Step(124);
    EXPECT_TRUE(MessagesOf(ShortMessages(Capture()), 0x90, 0).empty()) << "muted: not sent";
    const QPoint bar(8, TNoteDisplay::KeyRow(62));
    // Step 124 reaches tick 480, where note 62 starts. Its bar is red in the display although no
    // note-on (0x90 on channel 0) went out.
    EXPECT_EQ(console->PNote()->Image().pixelColor(bar), QColor(0xFF, 0, 0));
    EXPECT_EQ(piano->SelectedChannel(), 0);
    EXPECT_TRUE(piano->MIDIKeys().KeyShown(62));
    // Note 60 lasts exactly 480 ticks, so it is released at the same tick that presses 62.
    EXPECT_FALSE(piano->MIDIKeys().KeyShown(60));
}

TEST_F(WindowWiringTest, ThePianoFollowsTheLyricChannelAndTheEndOfTheSong) {
    // A melody on channel 2 (counted from 1) under 40 syllables becomes the lyric channel.
    TSongBuilder song(kPPQN);
    for (int i = 0; i < 40; ++i) {
        const std::int32_t tick = 480 + i * 240;
        song.Lyric(1, tick, "la ");
        // The third argument is the channel counted from 0, so 1 here is the same channel that
        // SelectedChannel() returns below. The keys repeat from 60 to 71, and 200 ticks of sound
        // in every 240 keep the notes apart.
        song.Note(2, tick, 1, 60 + i % 12, 100, 200);
    }
    // The channel box is disabled without a song, enabled by the load and disabled again by the
    // stop.
    EXPECT_FALSE(piano->Canal().isEnabled());
    Load(Write(song, "forty.kar"));
    EXPECT_TRUE(piano->Canal().isEnabled());
    EXPECT_EQ(piano->SelectedChannel(), 1);
    console->StopSong();
    Deliver();
    EXPECT_FALSE(piano->Canal().isEnabled());

    // The console's Piano button shows and hides the piano window.
    QToolButton* button = console->findChild<QToolButton*>("PianoButton");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(piano->isVisible());
    button->click();
    EXPECT_FALSE(piano->isVisible());
}

TEST_F(WindowWiringTest, TheKaraokePanelsButtonsReachTheConsoleAndThePiano) {
    Load(Write(TwoLineLyricSong(), "song.kar"));
    // Buttons are found by object name at each click; a renamed button gives a null pointer and
    // the test crashes there.
    auto button = [&](const char* name) { return kara->Panel()->findChild<QToolButton*>(name); };
    button("Pause")->click();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    button("Pause")->click();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    button("Piano")->click();
    EXPECT_TRUE(piano->isVisible());
    button("Piano")->click();
    EXPECT_FALSE(piano->isVisible());
    QDial* knob = console->VolumeKnob();
    ASSERT_NE(knob, nullptr);
    // Ten above the minimum leaves room for steps both ways: one up gives 11, then two down give
    // 9.
    knob->setValue(knob->minimum() + 10);
    button("VolumeUp")->click();
    EXPECT_EQ(knob->value(), knob->minimum() + 11);
    button("VolumeDown")->click();
    button("VolumeDown")->click();
    EXPECT_EQ(knob->value(), knob->minimum() + 9);
    // The second Pause click left the song playing, so a click that still reached the console
    // would now show as stPaused.
    wiring.reset();
    button("Pause")->click();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying)
        << "unwired: the console is not reached";
}

TEST_F(WindowWiringTest, UnwiredWindowsNoLongerReachEachOther) {
    wiring.reset();
    // The links are callbacks that test as false when empty; destroying the wiring must clear them
    // on both sides, or a later key or click would call into a destroyed object.
    EXPECT_FALSE(kara->Links().ShiftSynchro);
    EXPECT_FALSE(kara->Links().RefreshConsoleFields);
    EXPECT_FALSE(console->Links().TogglePiano);
    Load(Write(TwoLineLyricSong(), "song.kar"));
    EXPECT_EQ(kara->Timeline().Count(), 0) << "the lyrics went to a host of the session's own";
    EXPECT_FALSE(kara->Playing());
    EXPECT_FALSE(piano->Canal().isEnabled());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(kara.get(), &space);
    // Loading starts the song even without wiring, so a space that got through would have paused
    // it.
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying) << "its keys stay its own";
}

}  // namespace
}  // namespace trovela::test
