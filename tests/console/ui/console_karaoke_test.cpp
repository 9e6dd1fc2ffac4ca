// The console together with the karaoke window, the lifecycle of a song in pause mode, and
// the console's language texts.

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "console/ui/console_fixture.h"
#include "lyrics/ui/karaoke_window.h"
#include "midi/midi_track.h"
#include "platform/ini_file.h"
#include "settings/language.h"

namespace trovela::test {
namespace {

// Loads small songs built in memory into a console, moves the sequencer on by hand and compares
// window state, lyric timeline, MIDI output and library messages with values worked out from the
// ticks. ConsoleKaraTest attaches a karaoke window for the tests that need both; the others use
// the console alone. One step is 4 ms, which at 480 ticks per 500 ms is 3.84 ticks. Posted
// messages count only after Deliver(), which Step() also calls.
constexpr int kPPQN = 480;

// A karaoke song: two title lines, two lines of lyrics as text events, one melody note per
// syllable.
TSongBuilder KaraokeSong() {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Meta(1, 0, 0x01, "@TMy Song");
    song.Meta(1, 0, 0x01, "@TSinger");
    // In karaoke MIDI files a backslash opens a new page and a slash a new line, so these make
    // "Hello" and "world again".
    const char* syllables[] = {"\\Hel", "lo", "/world", " again"};
    for (int i = 0; i < 4; ++i) {
        // Ticks 480, 960, 1440 and 1920: the first beat stays empty, and each syllable shares its
        // tick with a note.
        const std::int32_t tick = 480 + i * 480;
        song.Meta(1, tick, 0x01, syllables[i]);
        song.Note(2, tick, 0, 60 + i, 100, 400);
    }
    return song;
}

class ConsoleKaraTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        kara = std::make_unique<TKara>();
        console->SetKaraWindow(kara.get());
    }
    // The console was given a bare pointer to the karaoke window, so it has to go first. The base
    // class then resets the console again, which does nothing, and drops the poster the console
    // was built on.
    void TearDown() override {
        console.reset();
        kara.reset();
        ConsoleTest::TearDown();
    }
    std::unique_ptr<TKara> kara;
};

TEST_F(ConsoleKaraTest, LoadingBuildsTheLyricsAndTakesTheSongTitle) {
    Load(Write(KaraokeSong(), "song.kar"));
    EXPECT_EQ(console->windowTitle(), "My Song   Singer");
    EXPECT_GT(kara->Timeline().Count(), 4);
    EXPECT_EQ(kara->SongKind(), TKara::TSongKind::Midi);
    EXPECT_TRUE(kara->Playing()) << "the player thread started the display timer";
    // The display timer's console fields come from the sequencer.
    Step(130);
    ASSERT_TRUE(kara->Links().RefreshConsoleFields);
    kara->Links().RefreshConsoleFields();
    // 130 steps are 520 ms, just past the second beat at 500 ms. The bar field counts from 0 and
    // the beat field from 1, hence "0" and "2".
    EXPECT_EQ(console->BarField()->text(), "0");
    EXPECT_EQ(console->BeatField()->text(), "2");
    EXPECT_EQ(console->BpmField()->text(), "120");
}

TEST_F(ConsoleKaraTest, SeekingMovesTheLyricsToTheNextSyllable) {
    Load(Write(KaraokeSong(), "song.kar"));
    // Tick 900 lies between the syllables at 480 and 960, so the one at 960 comes next and none is
    // active yet.
    console->SeekTo(900);
    const TLyricTimeline& timeline = kara->Timeline();
    ASSERT_GE(timeline.NextSyllable, 0);
    ASSERT_LT(timeline.NextSyllable, timeline.Count());
    EXPECT_EQ(timeline.Chain[static_cast<std::size_t>(timeline.NextSyllable)].StartTime, 960);
    EXPECT_EQ(timeline.ActiveSyllable, -1);
}

TEST_F(ConsoleKaraTest, AChangedLyricDelayMovesTheMarkersOfTheLoadedSong) {
    Load(Write(KaraokeSong(), "song.kar"));
    const TMidiTrack* synchro = console->MidiData1.GetTrack(TMidiData::kSynchroTrack);
    ASSERT_NE(synchro, nullptr);
    ASSERT_GT(synchro->Count(), 1);
    const std::int32_t before = synchro->GetBuffer()[0].Tick;
    // The change is relative to the current delay, so the test holds whatever delay the window
    // starts with. A delay of 25 moves the marker by 25 ticks.
    kara->SetMidiDelay(kara->MidiDelay() + 25);
    const std::int32_t after = synchro->GetBuffer()[0].Tick;
    EXPECT_EQ(after, before + 25);
}

TEST_F(ConsoleKaraTest, TheStopHidesTheKaraokeWindowWhenItsAutoCloseIsOn) {
    kara->Options().AutoClose = true;
    kara->show();
    Load(Write(KaraokeSong(), "song.kar"));
    console->StopSong();
    Deliver();
    EXPECT_FALSE(kara->Playing());
    EXPECT_FALSE(kara->isVisible());
    EXPECT_EQ(libraryStops, 1);
}

TEST_F(ConsoleKaraTest, KeysTypedInTheKaraokeWindowDriveTheConsole) {
    Load(Write(KaraokeSong(), "song.kar"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent calls the window's handler directly, so neither focus nor a visible window is
    // needed and the effect can be checked at once.
    QCoreApplication::sendEvent(kara.get(), &space);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPaused);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(kara.get(), &enter);
    EXPECT_TRUE(console->isVisible()) << "Enter from another window shows the hidden console";
}

TEST_F(ConsoleKaraTest, ClosingTheConsoleClosesTheKaraokeWindow) {
    kara->show();
    console->show();
    console->close();
    EXPECT_FALSE(kara->isVisible());
}

TEST_F(ConsoleTest, APauseModeSongRewindsToAPauseAtItsEndAndPlaysAgain) {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Note(1, 0, 0, 60, 100, 240);
    console->StartPausedBox()->setChecked(true);
    Load(Write(song), true);
    // The song was loaded paused, so this first toggle starts it.
    console->PauseToggle();
    ASSERT_TRUE(console->FStarted);
    // The last event is the lyric builder's closing marker at 576 ticks (600 ms); then pause
    // mode rewinds instead of stopping.
    Step(160);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPaused);
    EXPECT_EQ(console->Player().GetPosition(), 0);
    EXPECT_FALSE(console->FStarted) << "the pause handler saw tick 0";
    EXPECT_EQ(libraryStops, 0);
    // Drops what the first pass sent, so that the note-on found below can only come from the
    // replay. The note is at tick 0 and goes out with the toggle itself, before another step.
    Capture().Clear();
    console->PauseToggle();
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 60, 100)}));
}

TEST_F(ConsoleTest, PausingAStoppedSongDoesNotReportASecondEnd) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 0, 60, 100, 240);
    Load(Write(song));
    console->StopSong();
    Deliver();
    ASSERT_EQ(libraryStops, 1);
    // Two toggles would pause and resume a playing song; here the state must stay stopped and the
    // count at 1.
    console->PauseToggle();
    console->PauseToggle();
    Deliver();
    EXPECT_EQ(libraryStops, 1);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stStopped);
}

TEST_F(ConsoleTest, ClosingTheConsoleWhilePlayingPostsNoStop) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 0, 60, 100, 2400);
    Load(Write(song));
    // Three steps are 12 ms, while the note lasts 2400 ticks, or five beats, so it is still
    // sounding when the console is destroyed.
    Step(3);
    console.reset();
    // The poster and the library receiver outlive the console, so a stop posted during its
    // destruction would still be counted here.
    Deliver();
    EXPECT_EQ(libraryStops, 0);
    // Its devices closed after releasing the sounding note.
    const auto record = Capture().Messages();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back().kind, TCapturedMessage::Kind::Close);
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x80, 0),
              (std::vector<std::uint32_t>{Packed(0x80, 60)}));
}

TEST_F(ConsoleTest, TheConsoleTextsComeFromTheLanguageFile) {
    const std::string ini =
        "[English]\n"
        "autoclose=Auto &close\n"
        "outport=MIDI port\n"
        "stinpause=Start paused\n"
        "ssysex=Send sysex\n"
        "jukenext=Next song\n";
    // Language file and locale are shared by the whole process, not held by the console. Changing
    // them leaves existing widgets as they are until ApplyLanguage() reads the texts again.
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(ini)));
    SetCurrentLocale("English");
    console->ApplyLanguage();
    EXPECT_EQ(console->Autoclose1()->text(), "Auto &close");
    EXPECT_EQ(console->StartPausedBox()->text(), "Start paused");
    EXPECT_EQ(console->SysexBox()->text(), "Send sysex");
    EXPECT_EQ(console->findChild<QToolButton*>("JukeNext")->toolTip(), "Next song");
    // Keys the section lacks keep their French text.
    EXPECT_EQ(console->findChild<QToolButton*>("JukePreviews")->toolTip(), "Chanson précédente");

    SetCurrentLocale("");
    console->ApplyLanguage();
    EXPECT_EQ(console->Autoclose1()->text(), "Fermeture &automatique");
    // Takes the test's file out of the shared state, so that later tests do not read their texts
    // from it.
    SetLanguageFile(nullptr);
}

}  // namespace
}  // namespace trovela::test
