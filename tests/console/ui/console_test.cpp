// The console window over its session: the fields and visibility a song's load and end
// change, the session's messages arriving through the Qt event loop, the keys, the reset
// and save buttons, the tempo fields and the language texts. The session's own rules are
// tested without a window in tests/console.

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "console/ui/console_fixture.h"
#include "platform/ini_file.h"
#include "settings/language.h"

namespace trovela::test {
namespace {

constexpr int kPPQN = 480;

// 120 beats per minute (500 ms per quarter note): tick 480 comes after 125 steps of 4 ms.
TSongBuilder TwoNotes() {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 5);
    song.Note(1, 0, 0, 60, 100, 480);
    song.Note(1, 480, 0, 62, 90, 480);
    return song;
}

void Key(QWidget* target, int key, const QString& text = {},
         Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &event);
}

void Type(QWidget* target, const QString& keys) {
    for (QChar c : keys) {
        if (c == QLatin1Char('\n'))
            Key(target, Qt::Key_Return);
        else
            Key(target, c.toUpper().unicode(), QString(c));
    }
}

TEST_F(ConsoleTest, TheEndOfASongResetsTheFieldsHidesTheConsoleAndTellsTheLibrary) {
    console->show();
    console->Autoclose1()->setChecked(true);
    Load(Write(TwoNotes()));
    EXPECT_EQ(console->BpmField()->text(), "120");
    Step(760);  // the last note ends at 1000 ms, then two seconds of ring-out
    EXPECT_EQ(Player().State(), TMidiPlayerState::stStopped);
    Deliver();
    EXPECT_EQ(libraryStops, 1);
    EXPECT_FALSE(console->isVisible()) << "the auto-close box hides the console";
    EXPECT_EQ(console->BpmField()->text(), "0");
    EXPECT_EQ(console->BarField()->text(), "0");
    EXPECT_EQ(console->BeatField()->text(), "1");
    EXPECT_FALSE(Session().Outputs().Active());
}

TEST_F(ConsoleTest, WithoutAutoCloseTheConsoleStaysAfterTheSong) {
    console->show();
    console->Autoclose1()->setChecked(false);
    Load(Write(TwoNotes()));
    console->StopSong();
    Deliver();
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(libraryStops, 1);
    EXPECT_FALSE(Session().Started());
}

TEST_F(ConsoleTest, LoadingANewSongHandlesTheOldSongsStopFirst) {
    Load(Write(TwoNotes()));
    Step(5);
    TSongBuilder other(kPPQN);
    other.Note(1, 0, 2, 70, 80, 240);
    Load(Write(other, "other.mid"));
    // The old stop, posted as a window message, was handled before the new routing opened.
    EXPECT_EQ(libraryStops, 1);
    EXPECT_TRUE(Session().Outputs().Active());
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    Deliver();
    EXPECT_TRUE(Session().Outputs().Active());
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 2),
              (std::vector<std::uint32_t>{Packed(0x92, 70, 80)}));
}

TEST_F(ConsoleTest, TheStartPausedBoxAndTheSpaceBarHoldAndPlayTheSong) {
    console->StartPausedBox()->setChecked(true);
    Load(Write(TwoNotes()), true);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_TRUE(Session().Started());
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(ConsoleTest, ArrowAndPageKeysMoveTheSongAndStayBeforeItsEnd) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 0, 60, 100, 4800);  // the last channel message at tick 4800
    Load(Write(song));
    ASSERT_EQ(Player().MaxPosition(), 4800);
    // Each row: a key and the position it leads to from the one before.
    struct Row {
        int Key;
        std::int32_t Position;
    };
    console->SeekTo(1000);
    const std::vector<Row> rows = {
        {Qt::Key_Right, 1010},     // 10 ticks forward
        {Qt::Key_Left, 1000},      // 10 back
        {Qt::Key_Down, 1100},      // 100 forward
        {Qt::Key_Up, 1000},        // 100 back
        {Qt::Key_PageDown, 1480},  // a tenth of the song
        {Qt::Key_PageUp, 1000},
    };
    for (const Row& row : rows) {
        Key(console.get(), row.Key);
        EXPECT_EQ(Player().GetPosition(), row.Position) << row.Key;
    }
    console->SeekTo(4500);
    Key(console.get(), Qt::Key_PageDown);
    EXPECT_EQ(Player().GetPosition(), 4400) << "400 ticks before the end, not past it";
    Key(console.get(), Qt::Key_PageDown, {}, Qt::ShiftModifier);
    EXPECT_EQ(Player().GetPosition(), 4400) << "with a modifier the key does nothing";
}

TEST_F(ConsoleTest, ChannelEntryWrapsLargeNumbersAndIgnoresZero) {
    // S, 1, 7, Enter: channel 17 wraps to channel 1, which becomes current and is muted.
    Type(console.get(), "s17\n");
    EXPECT_TRUE(console->MuteBox(0)->isChecked());
    EXPECT_TRUE(Player().FMute[0].load());
    EXPECT_EQ(Session().LyricChannel(), 0);
    // S, 0, Enter changes nothing; nor does text that is not a number.
    Type(console.get(), "s0\n");
    Type(console.get(), "sx\n");
    for (int c = 0; c < 16; ++c) EXPECT_EQ(console->MuteBox(c)->isChecked(), c == 0) << c;
    Type(console.get(), "s16\n");
    EXPECT_TRUE(console->MuteBox(15)->isChecked());
    EXPECT_EQ(Session().LyricChannel(), 15);
}

TEST_F(ConsoleTest, MuteModeWalksTheMuteAcrossTheChannels) {
    console->MuteBox(15)->click();  // channel 16 is current and muted
    console->MuteBox(15)->click();  // unmuted again
    Type(console.get(), "m");
    EXPECT_TRUE(console->MuteBox(15)->isChecked());
    Type(console.get(), "+");  // wraps to channel 1
    EXPECT_FALSE(console->MuteBox(15)->isChecked());
    EXPECT_TRUE(console->MuteBox(0)->isChecked());
    EXPECT_EQ(Session().LyricChannel(), 0);
    Type(console.get(), "--");  // back over channel 16 to channel 15
    EXPECT_FALSE(console->MuteBox(0)->isChecked());
    EXPECT_FALSE(console->MuteBox(15)->isChecked());
    EXPECT_TRUE(console->MuteBox(14)->isChecked());
    EXPECT_TRUE(Player().FMute[14].load());
    EXPECT_FALSE(Player().FMute[15].load());
}

TEST_F(ConsoleTest, LetterModesMoveTheirControlWithPlusMinusAndEquals) {
    Type(console.get(), "t++");
    EXPECT_EQ(console->TranspA()->value(), 2);
    EXPECT_EQ(Player().FTranspose[0].load(), 2);
    Type(console.get(), "=");
    EXPECT_EQ(console->TranspA()->value(), 0);
    EXPECT_EQ(Player().FTranspose[0].load(), 0);
    Type(console.get(), "r+++-");
    EXPECT_EQ(console->TempoOffset()->value(), 2);
    EXPECT_EQ(Player().GetDeltaT(), 2);
    Type(console.get(), "e--");
    EXPECT_EQ(console->ExpressionKnobControl()->value(), -2);
    EXPECT_EQ(Session().Expression(), -2);
    Type(console.get(), "=");
    EXPECT_EQ(console->ExpressionKnobControl()->value(), 0);
    Type(console.get(), "v-");
    EXPECT_EQ(console->VolumeKnob()->value(), -1);
    Type(console.get(), "=");
    EXPECT_EQ(console->VolumeKnob()->value(), 0);
    EXPECT_EQ(console->KeyMode(), 'V');
}

TEST_F(ConsoleTest, KeysTypedInAControlReachTheConsole) {
    Type(console->OutputChoice(), "t+");
    EXPECT_EQ(console->TranspA()->value(), 1);
}

TEST_F(ConsoleTest, EnterTogglesTheConsoleAndOtherKeysGoToTheLibrary) {
    int stops = 0, gotos = 0, nexts = 0, previous = 0;
    console->Links().StopWithFadeOut = [&] { ++stops; };
    console->Links().GoTo = [&] { ++gotos; };
    console->Links().JukeNext = [&] { ++nexts; };
    console->Links().JukePrevious = [&] { ++previous; };
    console->show();
    console->KeyDown(
        std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier).get(), true);
    EXPECT_FALSE(console->isVisible());
    Key(console.get(), Qt::Key_Enter);
    EXPECT_TRUE(console->isVisible());
    Key(console.get(), Qt::Key_Escape);
    Type(console.get(), "gGnp");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(gotos, 2);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(previous, 1);
}

TEST_F(ConsoleTest, TheResetButtonAndMenuSendTheirSystemExclusive) {
    Load(Write(TwoNotes()));
    Capture().Clear();
    console->ResetButton()->click();
    for (const char* name : {"GM", "GS", "XG"})
        console->ResetButton()->menu()->findChild<QAction*>(name)->trigger();
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
    };
    EXPECT_EQ(LongMessages(Capture()), expected);
    // The reset first silenced the sounding note.
    EXPECT_EQ(ShortMessages(Capture()).front(), Packed(0x80, 60));
}

TEST_F(ConsoleTest, TheTempoFieldsShowBarBeatAndTheOffsetBesideTheTempo) {
    TSongBuilder song = TwoNotes();
    song.TimeSignature(0, 0, 3, 2);
    song.Note(1, 2000, 0, 64, 80, 100);
    Load(Write(song));
    // Each row: the tempo offset and the BPM text the display shows.
    const std::vector<std::pair<int, QString>> rows = {
        {0, "120"},
        {5, "120 (+5)"},
        {-5, "120 (-5)"},
    };
    for (const auto& [offset, text] : rows) {
        console->TempoOffset()->setValue(offset);
        console->RefreshTempoFields();
        EXPECT_EQ(console->BpmField()->text(), text) << offset;
    }
    EXPECT_EQ(Player().GetDeltaT(), -5);
    console->SeekTo(1500);  // 3/4: bar 1, beat 0, tick 60
    console->RefreshTempoFields();
    EXPECT_EQ(console->BarField()->text(), "1");
    EXPECT_EQ(console->BeatField()->text(), "1");
    // A new song starts without an offset.
    Load(Write(song, "again.mid"));
    EXPECT_EQ(console->TempoOffset()->value(), 0);
    EXPECT_EQ(Player().GetDeltaT(), 0);
}

TEST_F(ConsoleTest, TheSaveButtonsSaveTheMixedSongToTheChosenFile) {
    Load(Write(TwoNotes()));
    QStringList proposed;
    QString answer;
    console->Links().ChooseSaveFile = [&](const QString& file) {
        proposed << file;
        return answer;
    };
    const std::string saved = Path("mixed.mid");
    const std::string missing = Path("missing/mixed.mid");
    console->findChild<QToolButton*>("SaveButton1")->click();  // Cancel
    EXPECT_EQ(proposed, QStringList{QString::fromStdString(Path("song.mid"))});
    EXPECT_FALSE(std::filesystem::exists(saved));
    answer = QString::fromStdString(saved);
    console->findChild<QToolButton*>("SaveButton2")->click();
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(Session().Song().FileName(), saved);
    EXPECT_TRUE(errors.empty());
    // A file that cannot be written is reported, not thrown at the event loop.
    answer = QString::fromStdString(missing);
    console->findChild<QToolButton*>("SaveButton1")->click();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ConsoleTest, TheConsoleTextsComeFromTheLanguageFile) {
    const std::string ini =
        "[English]\n"
        "autoclose=Auto &close\n"
        "outport=MIDI port\n"
        "stinpause=Start paused\n"
        "ssysex=Send sysex\n"
        "jukenext=Next song\n";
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
    SetLanguageFile(nullptr);
}

}  // namespace
}  // namespace trovela::test
