// The console loading songs, playing them through the capture device with the sequencer's
// timer stepped by hand, its keys, its transport and saving the mixed song.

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
#include "console/ui/midi_keyboard.h"
#include "console/ui/note_display.h"
#include "midi/midi_errors.h"
#include "midi/midi_track.h"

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

// The short messages of channel messages the song itself sent (no controller resets).
std::vector<std::uint32_t> NotesAndPrograms(const std::vector<std::uint32_t>& all) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t m : all) {
        const int kind = static_cast<int>(m & 0xF0);
        if (kind == 0x80 || kind == 0x90 || kind == 0xC0) out.push_back(m);
    }
    return out;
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

TEST_F(ConsoleTest, AFileWithoutMThdLeavesNoActiveSongAndThePlayerStopped) {
    const std::string path = Path("bad.mid");
    std::ofstream(path) << "RIFX not a song";
    EXPECT_THROW(console->LoadSong(path, 5, "", false), EMidiData);
    EXPECT_FALSE(console->MidiData1.Active());
    EXPECT_FALSE(console->TrackOutputs1.Active());
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stStopped);
}

TEST_F(ConsoleTest, ALoadedSongPlaysItsMessagesInTheirSteps) {
    Load(Write(TwoNotes()));
    EXPECT_TRUE(console->MidiData1.Active());
    EXPECT_TRUE(console->TrackOutputs1.Active());
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(console->BpmField()->text(), "120");
    EXPECT_EQ(console->FSongLength, 1000);

    const auto record = Capture().Messages();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.front().kind, TCapturedMessage::Kind::Open);
    for (const auto& m : record)
        EXPECT_NE(m.kind, TCapturedMessage::Kind::Long) << "the reset choice 'none' sends nothing";
    // The start re-sends the expression and reverb knobs on every channel, then the first
    // step plays what is due at tick 0.
    const auto shorts = ShortMessages(Capture());
    ASSERT_GE(shorts.size(), 34u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(shorts[static_cast<std::size_t>(c)], Packed(0xB0 | c, 11, 127));
        EXPECT_EQ(shorts[static_cast<std::size_t>(16 + c)], Packed(0xB0 | c, 91, 40));
    }
    EXPECT_EQ(NotesAndPrograms(shorts),
              (std::vector<std::uint32_t>{Packed(0xC0, 5), Packed(0x90, 60, 100)}));

    Step(123);  // 496 ms: tick 476
    EXPECT_EQ(NotesAndPrograms(ShortMessages(Capture())).size(), 2u);
    Step(1);  // 500 ms: tick 480
    const auto record2 = Capture().Messages();
    std::vector<std::uint32_t> atStep124;
    for (const auto& m : record2)
        if (m.kind == TCapturedMessage::Kind::Short && m.mark == 124)
            atStep124.push_back(m.message);
    EXPECT_EQ(atStep124, (std::vector<std::uint32_t>{Packed(0x80, 60), Packed(0x90, 62, 90)}));
    EXPECT_EQ(console->Player().GetPosition(), 480);
}

TEST_F(ConsoleTest, TheEndOfASongResetsTheConsoleAndTellsTheLibrary) {
    console->show();
    console->Autoclose1()->setChecked(true);
    piano->show();
    Load(Write(TwoNotes()));
    EXPECT_TRUE(piano->Canal().isEnabled());
    Step(250);  // the last note ends at 1000 ms
    EXPECT_EQ(libraryStops, 0);
    Step(510);  // two seconds of ring-out, then the stop
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stStopped);
    Deliver();
    EXPECT_EQ(libraryStops, 1);
    EXPECT_FALSE(console->isVisible()) << "the auto-close box hides the console";
    EXPECT_FALSE(console->TrackOutputs1.Active());
    EXPECT_FALSE(piano->Canal().isEnabled());
    EXPECT_EQ(console->BpmField()->text(), "0");
    EXPECT_EQ(console->BarField()->text(), "0");
    EXPECT_EQ(console->BeatField()->text(), "1");
    EXPECT_EQ(console->FLyricChannel, 0);
    EXPECT_TRUE(console->MidiData1.Active()) << "the song stays loaded";
    EXPECT_EQ(Capture().Messages().back().kind, TCapturedMessage::Kind::Close);
}

TEST_F(ConsoleTest, WithoutAutoCloseTheConsoleStaysAfterTheSong) {
    console->show();
    console->Autoclose1()->setChecked(false);
    Load(Write(TwoNotes()));
    console->StopSong();
    Deliver();
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(libraryStops, 1);
    EXPECT_FALSE(console->FStarted);
}

TEST_F(ConsoleTest, LoadingANewSongHandlesTheOldSongsStopFirst) {
    Load(Write(TwoNotes()));
    Step(5);
    TSongBuilder other(kPPQN);
    other.Note(1, 0, 2, 70, 80, 240);
    Load(Write(other, "other.mid"));
    // The old stop was handled before the new routing opened, so the new song plays.
    EXPECT_EQ(libraryStops, 1);
    EXPECT_TRUE(console->TrackOutputs1.Active());
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    Deliver();
    EXPECT_TRUE(console->TrackOutputs1.Active());
    const auto notes = MessagesOf(ShortMessages(Capture()), 0x90, 2);
    EXPECT_EQ(notes, (std::vector<std::uint32_t>{Packed(0x92, 70, 80)}));
}

TEST_F(ConsoleTest, PlayedMessagesReachTheNoteDisplayAndThePianoEvenWhenMuted) {
    console->show();
    piano->show();
    console->MuteBox(0)->click();
    Load(Write(TwoNotes()));
    // Loading takes the mutes from "All": unmuted again.
    EXPECT_FALSE(console->Player().FMute[0].load());
    console->MuteBox(0)->click();
    piano->Canal().setCurrentIndex(0);
    Capture().Clear();
    Step(124);
    EXPECT_TRUE(MessagesOf(ShortMessages(Capture()), 0x90, 0).empty()) << "muted: not sent";
    const QPoint bar(8, TNoteDisplay::KeyRow(62));
    EXPECT_EQ(console->PNote()->Image().pixelColor(bar), QColor(0xFF, 0, 0));
    EXPECT_EQ(piano->SelectedChannel(), 0);
    EXPECT_TRUE(piano->MIDIKeys().KeyShown(62));
    EXPECT_FALSE(piano->MIDIKeys().KeyShown(60));
}

TEST_F(ConsoleTest, MovingTheTranspositionSliderSilencesSoundingNotes) {
    Load(Write(TwoNotes()));
    Capture().Clear();
    console->TranspA()->setValue(2);
    EXPECT_EQ(ShortMessages(Capture()), (std::vector<std::uint32_t>{Packed(0x80, 60)}));
    Step(124);
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 64, 90)}));
    // Velocity moves do not silence anything.
    Capture().Clear();
    console->VelocA()->setValue(-20);
    EXPECT_TRUE(ShortMessages(Capture()).empty());
}

TEST_F(ConsoleTest, ChoosingAnInstrumentWhilePlayingSoundsAtOnceAndIsSaved) {
    Load(Write(TwoNotes()));
    Deliver();
    Capture().Clear();
    console->InstrumentLabelClick(0);
    console->CoolClick(19);  // Church Organ
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0xC0, 0),
              (std::vector<std::uint32_t>{Packed(0xC0, 19)}));

    const std::string saved = Path("saved.mid");
    console->SaveMixedSong(saved);
    TMidiData copy;
    copy.SetFileName(saved);
    copy.SetActive(true);
    int organ = 0;
    int piano5 = 0;
    for (int slot = 0; slot < copy.GetNoTracks(); ++slot) {
        const TMidiTrack* track = copy.GetTrack(slot);
        for (std::int32_t i = 0; track != nullptr && i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            if (e.Status == 0xC0 && e.Data[0] == 19) ++organ;
            if (e.Status == 0xC0 && e.Data[0] == 5) ++piano5;
        }
    }
    EXPECT_GE(organ, 1);
    EXPECT_EQ(piano5, 0) << "the song's own program change was rewritten";
}

TEST_F(ConsoleTest, SavingWritesMutesTranspositionAndVelocityIntoTheFile) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 4, 60, 100, 240);  // channel 5
    song.Note(2, 0, 0, 50, 100, 240);  // channel 1
    Load(Write(song));
    console->MuteBox(4)->click();
    console->TranspA()->setValue(2);
    console->VelocA()->setValue(-10);

    const std::string target = Path("mixed.mid");
    std::ofstream(target) << "old";
    namespace fs = std::filesystem;
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    console->SaveMixedSong(target);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read)
        << "a read-only file is replaced and stays read-only";
    EXPECT_EQ(console->MidiData1.FileName(), target);

    TMidiData copy;
    copy.SetFileName(target);
    copy.SetActive(true);
    std::vector<std::uint32_t> noteOns;
    for (int slot = 0; slot < copy.GetNoTracks(); ++slot) {
        const TMidiTrack* track = copy.GetTrack(slot);
        for (std::int32_t i = 0; track != nullptr && i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            if ((e.Status & 0xF0) == 0x90)
                noteOns.push_back(Packed(e.Status, e.Data[0], e.Data[1]));
        }
    }
    EXPECT_EQ(noteOns, (std::vector<std::uint32_t>{Packed(0x94, 62, 1), Packed(0x90, 52, 90)}));
}

TEST_F(ConsoleTest, AMelodyOnChannelTwoUnderFortySyllablesBecomesTheLyricChannel) {
    // Each case: how many syllables the song has; 40 or more let the notes choose.
    for (int syllables : {40, 30}) {
        TSongBuilder song(kPPQN);
        for (int i = 0; i < syllables; ++i) {
            const std::int32_t tick = 480 + i * 240;
            song.Lyric(1, tick, "la ");
            song.Note(2, tick, 1, 60 + i % 12, 100, 200);
        }
        Load(Write(song, syllables == 40 ? "forty.kar" : "thirty.kar"));
        const int expected = syllables >= 40 ? 1 : 3;
        EXPECT_EQ(console->FLyricChannel, expected) << syllables;
        EXPECT_EQ(piano->SelectedChannel(), expected) << syllables;
    }
}

TEST_F(ConsoleTest, AStartPausedSongWaitsAtTickZeroUntilPlayed) {
    console->StartPausedBox()->setChecked(true);
    Load(Write(TwoNotes()), true);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPaused);
    Step(50);
    EXPECT_TRUE(NotesAndPrograms(ShortMessages(Capture())).empty());
    EXPECT_FALSE(console->FStarted);

    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_TRUE(console->FStarted);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(NotesAndPrograms(ShortMessages(Capture())),
              (std::vector<std::uint32_t>{Packed(0xC0, 5), Packed(0x90, 60, 100)}));
    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPaused);
    Key(console.get(), Qt::Key_Space, " ");
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(ConsoleTest, ASeekInAWaitingStartPausedSongStartsItHeldAtTheTarget) {
    console->StartPausedBox()->setChecked(true);
    Load(Write(TwoNotes()), true);
    console->SeekTo(480);
    EXPECT_TRUE(console->FStarted);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPaused);
    EXPECT_EQ(console->Player().GetPosition(), 480);
    console->PauseToggle();
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    Step(2);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(libraryStops, 0);
}

TEST_F(ConsoleTest, WithoutTheOptionAStartPausedRequestPlaysAtOnce) {
    Load(Write(TwoNotes()), true);
    EXPECT_EQ(console->Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(ConsoleTest, ArrowAndPageKeysMoveTheSongAndStayBeforeItsEnd) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 0, 60, 100, 4800);  // the last channel message at tick 4800
    Load(Write(song));
    ASSERT_EQ(console->Player().MaxPosition(), 4800);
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
        EXPECT_EQ(console->Player().GetPosition(), row.Position) << row.Key;
    }
    console->SeekTo(4500);
    Key(console.get(), Qt::Key_PageDown);
    EXPECT_EQ(console->Player().GetPosition(), 4400) << "400 ticks before the end, not past it";
    Key(console.get(), Qt::Key_PageDown, {}, Qt::ShiftModifier);
    EXPECT_EQ(console->Player().GetPosition(), 4400) << "with a modifier the key does nothing";
}

TEST_F(ConsoleTest, ChannelEntryWrapsLargeNumbersAndIgnoresZero) {
    // S, 1, 7, Enter: channel 17 wraps to channel 1, which becomes current and is muted.
    Type(console.get(), "s17\n");
    EXPECT_TRUE(console->MuteBox(0)->isChecked());
    EXPECT_TRUE(console->Player().FMute[0].load());
    EXPECT_EQ(console->FLyricChannel, 0);
    // S, 0, Enter changes nothing; nor does text that is not a number.
    Type(console.get(), "s0\n");
    Type(console.get(), "sx\n");
    for (int c = 0; c < 16; ++c) EXPECT_EQ(console->MuteBox(c)->isChecked(), c == 0) << c;
    Type(console.get(), "s16\n");
    EXPECT_TRUE(console->MuteBox(15)->isChecked());
    EXPECT_EQ(console->FLyricChannel, 15);
}

TEST_F(ConsoleTest, MuteModeWalksTheMuteAcrossTheChannels) {
    console->MuteBox(15)->click();  // channel 16 is current and muted
    console->MuteBox(15)->click();  // unmuted again
    Type(console.get(), "m");
    EXPECT_TRUE(console->MuteBox(15)->isChecked());
    Type(console.get(), "+");  // wraps to channel 1
    EXPECT_FALSE(console->MuteBox(15)->isChecked());
    EXPECT_TRUE(console->MuteBox(0)->isChecked());
    EXPECT_EQ(console->FLyricChannel, 0);
    Type(console.get(), "--");  // back over channel 16 to channel 15
    EXPECT_FALSE(console->MuteBox(0)->isChecked());
    EXPECT_FALSE(console->MuteBox(15)->isChecked());
    EXPECT_TRUE(console->MuteBox(14)->isChecked());
}

TEST_F(ConsoleTest, LetterModesMoveTheirControlWithPlusMinusAndEquals) {
    // Each row: the keys typed and the control value they leave.
    Type(console.get(), "t++");
    EXPECT_EQ(console->TranspA()->value(), 2);
    EXPECT_EQ(console->Player().FTranspose[0].load(), 2);
    Type(console.get(), "=");
    EXPECT_EQ(console->TranspA()->value(), 0);
    Type(console.get(), "r+++-");
    EXPECT_EQ(console->TempoOffset()->value(), 2);
    EXPECT_EQ(console->Player().GetDeltaT(), 2);
    Type(console.get(), "e--");
    EXPECT_EQ(console->ExpressionKnobControl()->value(), -2);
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
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& m : Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Long) sent.push_back(m.bytes);
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
    };
    EXPECT_EQ(sent, expected);
    // The reset first silenced the sounding note.
    EXPECT_EQ(ShortMessages(Capture()).front(), Packed(0x80, 60));
}

TEST_F(ConsoleTest, TheChosenResetIsSentBeforeTheSongStarts) {
    console->SetResetKind(1);
    Load(Write(TwoNotes()));
    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto& m : Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Long) sent.push_back(m.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], 0x41) << "GS reset";
}

TEST_F(ConsoleTest, TheTempoFieldShowsTheOffsetBesideTheBeatsPerMinute) {
    TSongBuilder song = TwoNotes();
    song.TimeSignature(0, 0, 3, 2);
    song.Tempo(0, 1800, 400000);  // 150 beats per minute from tick 1800
    song.Note(1, 2000, 0, 64, 80, 100);
    Load(Write(song));
    // Each row: the tempo offset and the BPM text the display shows: the song's tempo, then
    // the offset the sequencer adds to it.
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
    EXPECT_EQ(console->Player().GetDeltaT(), -5);
    console->TempoOffset()->setValue(0);
    console->SeekTo(1500);  // 3/4: bar 1, beat 0, tick 60
    console->RefreshTempoFields();
    EXPECT_EQ(console->BarField()->text(), "1");
    EXPECT_EQ(console->BeatField()->text(), "1");
    EXPECT_EQ(console->BpmField()->text(), "120");
    console->SeekTo(1900);
    console->RefreshTempoFields();
    EXPECT_EQ(console->BpmField()->text(), "150");
    console->SeekTo(100);  // backwards: the tempo of the start again
    console->RefreshTempoFields();
    EXPECT_EQ(console->BpmField()->text(), "120");
}

TEST_F(ConsoleTest, ShiftSynchroMovesTheLyricMarkersOfTheLoadedSong) {
    TSongBuilder song(kPPQN);
    song.Lyric(1, 480, "la");
    song.Note(1, 480, 0, 60, 100, 240);
    Load(Write(song, "song.kar"));
    const TMidiTrack* synchro = console->MidiData1.GetTrack(TMidiData::kSynchroTrack);
    ASSERT_NE(synchro, nullptr);
    std::vector<std::int32_t> before;
    for (std::int32_t i = 0; i < synchro->Count(); ++i) {
        const std::int32_t tick = synchro->GetBuffer()[i].Tick;  // a packed field: copied
        before.push_back(tick);
    }
    ASSERT_GE(before.size(), 3u) << "syllable-on, syllable-off, end of track";
    console->ShiftSynchro(30);
    for (std::int32_t i = 0; i + 1 < synchro->Count(); ++i) {
        const std::int32_t tick = synchro->GetBuffer()[i].Tick;
        EXPECT_EQ(tick, before[static_cast<std::size_t>(i)] + 30);
    }
}

}  // namespace
}  // namespace trovela::test
