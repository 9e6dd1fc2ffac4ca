// The MIDI session without a window: loading songs and playing them through the capture
// device with the sequencer's timer stepped by hand, the transport, the start-paused mode,
// the end of a song, the tempo fields and saving the mixed song.

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "console/session_fixture.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/midi_lyrics.h"
#include "midi/midi_errors.h"
#include "midi/midi_track.h"

namespace trovela::test {
namespace {

constexpr int kPPQN = 480;

// 120 beats per minute (500 ms per quarter note): tick 480 comes after 125 steps of 4 ms.
TSongBuilder TwoNotes() {
    // The first note ends on tick 480, where the second begins, so a note-off and a note-on fall
    // due in the same step. The second ends at tick 960, which is 1000 ms.
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Program(1, 0, 0, 5);
    song.Note(1, 0, 0, 60, 100, 480);
    song.Note(1, 480, 0, 62, 90, 480);
    return song;
}

// The note-ons of every track of the file, packed.
std::vector<std::uint32_t> NoteOnsOf(const std::string& path) {
    TMidiData copy;
    copy.SetFileName(path);
    // Activating the copy reads the file from disk, so the callers check what was saved and not
    // what the session holds in memory.
    copy.SetActive(true);
    std::vector<std::uint32_t> noteOns;
    for (int slot = 0; slot < copy.GetNoTracks(); ++slot) {
        const TMidiTrack* track = copy.GetTrack(slot);
        for (std::int32_t i = 0; track != nullptr && i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            // The mask drops the channel from the status byte. A note-on with velocity 0 would be
            // collected too, since only the status is looked at.
            if ((e.Status & 0xF0) == 0x90)
                noteOns.push_back(Packed(e.Status, e.Data[0], e.Data[1]));
        }
    }
    return noteOns;
}

// The ticks of the synchro track's events.
std::vector<std::int32_t> SynchroTicks(const TMidiData& song) {
    // A song without a synchro track gives an empty list, because the loop condition tests the
    // pointer first.
    std::vector<std::int32_t> ticks;
    const TMidiTrack* synchro = song.GetTrack(TMidiData::kSynchroTrack);
    for (std::int32_t i = 0; synchro != nullptr && i < synchro->Count(); ++i) {
        const std::int32_t tick = synchro->GetBuffer()[i].Tick;  // a packed field: copied
        ticks.push_back(tick);
    }
    return ticks;
}

TEST_F(SessionTest, AFileWithoutMThdLeavesNoActiveSongAndThePlayerStopped) {
    const std::string path = Path("bad.mid");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadSong reads it.
    std::ofstream(path) << "RIFX not a song";
    EXPECT_THROW(session->LoadSong(path, 5, "", false), EMidiData);
    EXPECT_FALSE(session->Song().Active());
    EXPECT_FALSE(session->Outputs().Active());
    EXPECT_EQ(Player().State(), TMidiPlayerState::stStopped);
    EXPECT_EQ(recorder.Count("loaded"), 0);
}

TEST_F(SessionTest, ALoadedSongPlaysItsMessagesInTheirSteps) {
    session->LoadSong(Write(TwoNotes()), 5, "back.jpg", false);
    // Opened and built before the player thread runs its steps.
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"released", "opening", "loaded"}));
    EXPECT_EQ(recorder.picture, "back.jpg");
    // The song is started on the player thread, so the checks on playing state and captured
    // messages must wait until that thread has run it once.
    ASSERT_TRUE(WaitUntil([&] { return session->PlayerThread().SongsRun() == 1; }));
    EXPECT_EQ(recorder.told.back(), "display");
    EXPECT_TRUE(session->Song().Active());
    EXPECT_TRUE(session->Outputs().Active());
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(session->StartBpm(), 120);
    // The last note ends at tick 960: 960 / 480 quarter notes of 500 ms each make 1000 ms.
    EXPECT_EQ(session->SongLength(), 1000);

    const auto record = Capture().Messages();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.front().kind, TCapturedMessage::Kind::Open);
    EXPECT_TRUE(LongMessages(Capture()).empty()) << "the reset choice 'none' sends nothing";
    // The start re-sends the expression and reverb knobs on every channel, then the first
    // step plays what is due at tick 0.
    const auto shorts = ShortMessages(Capture());
    // Sixteen expression messages, sixteen reverb messages, then the program change and the first
    // note-on: 34 at the least. The check also guards the indexing below.
    ASSERT_GE(shorts.size(), 34u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(shorts[static_cast<std::size_t>(c)], Packed(0xB0 | c, 11, 127));
        EXPECT_EQ(shorts[static_cast<std::size_t>(16 + c)], Packed(0xB0 | c, 91, 40));
    }
    EXPECT_EQ(NotesAndPrograms(shorts),
              (std::vector<std::uint32_t>{Packed(0xC0, 5), Packed(0x90, 60, 100)}));

    // The start already ran one step itself, so 123 more make 124 steps of 4 ms, or 496 ms. That
    // is 496 * 480 / 500 = 476 ticks, just short of the second note.
    Step(123);  // 496 ms: tick 476
    EXPECT_EQ(NotesAndPrograms(ShortMessages(Capture())).size(), 2u);
    Step(1);  // 500 ms: tick 480
    // Messages carry the count of hand-made steps as their mark, so 123 + 1 selects exactly what
    // the last step sent.
    std::vector<std::uint32_t> atStep124;
    for (const auto& m : Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Short && m.mark == 124)
            atStep124.push_back(m.message);
    // At a shared tick the old note is released before the new one starts. The other way round, a
    // repeated key would be cut off by its own predecessor's note-off.
    EXPECT_EQ(atStep124, (std::vector<std::uint32_t>{Packed(0x80, 60), Packed(0x90, 62, 90)}));
    EXPECT_EQ(Player().GetPosition(), 480);
    // What was played was reported, the song's program change remembered by the mix.
    EXPECT_EQ(MessagesOf(recorder.channelMessages, 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 60, 100), Packed(0x90, 62, 90)}));
    EXPECT_EQ(session->Mix().ProgramOf(0), 5);
}

TEST_F(SessionTest, TheEndOfASongClosesTheRoutingKeepsTheSongAndTellsTheLibrary) {
    Load(Write(TwoNotes()));
    // 250 steps of 4 ms are 1000 ms, the end of the last note. The song is over by then but the
    // player is still ringing out, so nothing has been reported.
    Step(250);  // the last note ends at 1000 ms
    EXPECT_EQ(libraryStops, 0);
    EXPECT_EQ(recorder.Count("stopped"), 0);
    // 510 steps are 2040 ms, a little more than the two seconds of ring-out.
    Step(510);  // two seconds of ring-out, then the stop
    EXPECT_EQ(Player().State(), TMidiPlayerState::stStopped);
    // The player is already stopped here, but the observers and the library hear of it through the
    // posted call that Deliver runs.
    Deliver();
    EXPECT_EQ(recorder.Count("stopped"), 1);
    EXPECT_EQ(libraryStops, 1);
    EXPECT_FALSE(session->Outputs().Active());
    EXPECT_EQ(session->LyricChannel(), 0);
    EXPECT_TRUE(session->Song().Active()) << "the song stays loaded";
    EXPECT_EQ(Capture().Messages().back().kind, TCapturedMessage::Kind::Close);
}

TEST_F(SessionTest, AStopIsReportedOnceAndClearsTheStartedMark) {
    session->SetStartPausedOption(true);
    Load(Write(TwoNotes()), true);
    // In start-paused mode the first toggle does not resume a pause; it starts the waiting song
    // and sets the started mark.
    session->PauseToggle();
    ASSERT_TRUE(session->Started());
    session->StopSong();
    // The mark is cleared by StopSong itself, before the posted stop is delivered.
    EXPECT_FALSE(session->Started());
    Deliver();
    EXPECT_EQ(libraryStops, 1);
    // A stopped song has nothing to pause: toggling it reports no second end.
    session->PauseToggle();
    session->PauseToggle();
    Deliver();
    EXPECT_EQ(libraryStops, 1);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stStopped);
}

TEST_F(SessionTest, LoadingANewSongHandlesTheOldSongsStopFirst) {
    Load(Write(TwoNotes()));
    Step(5);
    // The second song uses channel 2 alone, while TwoNotes uses channel 0, so a note-on there can
    // only come from the new song.
    TSongBuilder other(kPPQN);
    other.Note(1, 0, 2, 70, 80, 240);
    Load(Write(other, "other.mid"));
    // The old stop was handled before the new routing opened, so the new song plays.
    EXPECT_EQ(libraryStops, 1);
    EXPECT_TRUE(session->Outputs().Active());
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    // Running the queue once more shows that no late stop of the old song is left to close the new
    // song's routing.
    Deliver();
    EXPECT_TRUE(session->Outputs().Active());
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 2),
              (std::vector<std::uint32_t>{Packed(0x92, 70, 80)}));
}

TEST_F(SessionTest, AMutedChannelIsNotSentButItsMessagesAreStillReported) {
    // Set before loading on purpose: the load is expected to overwrite it, which is why the mute
    // is set again below.
    session->SetChannelMute(0, true);
    Load(Write(TwoNotes()));
    // Loading takes the mutes from "All": unmuted again.
    EXPECT_FALSE(session->Mix().Muted(0));
    EXPECT_FALSE(Player().FMute[0].load());
    session->SetChannelMute(0, true);
    // Both records are emptied because the first note was sent and reported while the channel was
    // still unmuted; only the second note is to be compared.
    Capture().Clear();
    recorder.channelMessages.clear();
    // 124 steps bring the song to tick 480, where note 62 falls due. It is missing from the device
    // but present in the observer's list.
    Step(124);
    EXPECT_TRUE(MessagesOf(ShortMessages(Capture()), 0x90, 0).empty()) << "muted: not sent";
    EXPECT_EQ(MessagesOf(recorder.channelMessages, 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 62, 90)}));
}

TEST_F(SessionTest, MovingTheTranspositionSilencesSoundingNotesButVelocityDoesNot) {
    Load(Write(TwoNotes()));
    Capture().Clear();
    session->Mix().Transposition().Move(2);
    // The sounding note is released under the key it was started with, 60. Once the shift is in
    // force its own note-off would name key 62 and leave 60 hanging.
    EXPECT_EQ(ShortMessages(Capture()), (std::vector<std::uint32_t>{Packed(0x80, 60)}));
    Step(124);
    // The next note of the song is 62, sent as 62 + 2 = 64 with its velocity unchanged.
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 64, 90)}));
    Capture().Clear();
    session->Mix().Velocity().Move(-20);
    // A velocity offset changes only note-ons still to come, so the sounding note needs no release
    // and nothing is sent.
    EXPECT_TRUE(ShortMessages(Capture()).empty());
}

TEST_F(SessionTest, ChoosingAnInstrumentWhilePlayingSoundsAtOnceAndIsSaved) {
    Load(Write(TwoNotes()));
    Deliver();
    Capture().Clear();
    EXPECT_TRUE(session->Mix().ChooseInstrument(0, 19));  // Church Organ
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0xC0, 0),
              (std::vector<std::uint32_t>{Packed(0xC0, 19)}));

    const std::string saved = Path("saved.mid");
    session->SaveMixedSong(saved);
    // The saved file is read back through a separate object, so the counts below describe the disk
    // and not the loaded song.
    TMidiData copy;
    copy.SetFileName(saved);
    copy.SetActive(true);
    int organ = 0;
    int piano5 = 0;
    for (int slot = 0; slot < copy.GetNoTracks(); ++slot) {
        const TMidiTrack* track = copy.GetTrack(slot);
        for (std::int32_t i = 0; track != nullptr && i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            // Comparing the whole status byte limits the count to program changes on channel 0,
            // the channel whose instrument was chosen.
            if (e.Status == 0xC0 && e.Data[0] == 19) ++organ;
            if (e.Status == 0xC0 && e.Data[0] == 5) ++piano5;
        }
    }
    // At least one is asked for, not exactly one, so the save may write the choice in more than
    // one place.
    EXPECT_GE(organ, 1);
    EXPECT_EQ(piano5, 0) << "the song's own program change was rewritten";
}

TEST_F(SessionTest, SavingWritesMutesTranspositionAndVelocityIntoTheFile) {
    TSongBuilder song(kPPQN);
    song.Note(1, 0, 4, 60, 100, 240);  // channel 5
    song.Note(2, 0, 0, 50, 100, 240);  // channel 1
    Load(Write(song));
    session->SetChannelMute(4, true);
    session->Mix().Transposition().Move(2);
    session->Mix().Velocity().Move(-10);

    const std::string target = Path("mixed.mid");
    std::ofstream(target) << "old";
    namespace fs = std::filesystem;
    // With the write permission gone, an ordinary user could not write into the old file in place.
    // The save has to put a new file there and carry the permissions over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    session->SaveMixedSong(target);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read)
        << "a read-only file is replaced and stays read-only";
    // After saving, the session's song goes by the name of the new file.
    EXPECT_EQ(session->Song().FileName(), target);
    // The muted channel keeps its note, transposed from 60 to 62, but with velocity 1; velocity 0
    // would turn it into a note-off under the MIDI convention. The audible one becomes 50 + 2 = 52
    // at 100 - 10 = 90.
    EXPECT_EQ(NoteOnsOf(target),
              (std::vector<std::uint32_t>{Packed(0x94, 62, 1), Packed(0x90, 52, 90)}));
}

TEST_F(SessionTest, SavingIntoAFolderThatCannotBeWrittenFailsAndLeavesNothing) {
    Load(Write(TwoNotes()));
    // The folder "missing" is never created, so the target cannot be opened for writing and the
    // failure must reach the caller as an exception.
    const std::string target = Path("missing/mixed.mid");
    EXPECT_ANY_THROW(session->SaveMixedSong(target));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SessionTest, AMelodyOnChannelTwoUnderFortySyllablesBecomesTheLyricChannel) {
    // Each case: how many syllables the song has; 40 or more let the notes choose.
    for (int syllables : {40, 30}) {
        TSongBuilder song(kPPQN);
        for (int i = 0; i < syllables; ++i) {
            // One syllable and one note share each tick, 240 ticks apart from 480 on. Each note
            // lasts 200 ticks, so the melody never overlaps itself.
            const std::int32_t tick = 480 + i * 240;
            song.Lyric(1, tick, "la ");
            song.Note(2, tick, 1, 60 + i % 12, 100, 200);
        }
        Load(Write(song, syllables == 40 ? "forty.kar" : "thirty.kar"));
        // Channels count from 0, so the melody's channel two is 1. With 40 syllables the notes
        // decide and give 1; with 30 the result is 3, although no note is on that channel.
        EXPECT_EQ(session->LyricChannel(), syllables >= 40 ? 1 : 3) << syllables;
    }
}

TEST_F(SessionTest, ASongOfKindSixTakesItsLyricsAndChannelFromItsTxkFile) {
    const std::string song = Write(TwoNotes(), "song.mid");
    std::string readPath;
    int builtSyllables = -1;
    // The reader replaces the one that opens a real file. It captures locals by reference, so it
    // must not be called after this test ends; it is taken out again further down.
    session->SetTxkReader([&](TMidiData& data, TLyricBuildHost& host, const std::string& path) {
        readPath = path;
        EXPECT_TRUE(data.Active()) << "the song is open when its lyrics are timed";
        host.Timeline().AddSyllable("la");
        builtSyllables = host.Timeline().Count();
        // 0x12 is 18, and 18 modulo 16 gives the channel 2 expected below.
        return 0x12;  // the channel is taken modulo 16
    });
    Load(song, false, 6);
    // The path is the song's own with the extension replaced, in capitals.
    EXPECT_EQ(readPath, Path("song.TXK"));
    EXPECT_EQ(builtSyllables, 1);
    EXPECT_EQ(session->LyricChannel(), 2);
    EXPECT_TRUE(session->Outputs().Active());

    // Without a reader of its own the session reads the ".TXK" file; none here: the song
    // plays without lyrics, on channel 0.
    session->SetTxkReader(nullptr);
    Load(song, false, 6);
    EXPECT_EQ(session->LyricChannel(), 0);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(SessionTest, AChosenTxkFilePlaysTheMidiFileOfItsNameWithItsWords) {
    // The names differ in case from what the row gives, as files copied from elsewhere do.
    Write(TSongBuilder(kPPQN).Note(1, 480, 2, 60, 100, 200).Note(1, 960, 2, 62, 100, 200),
          "Song.Mid");
    {
        // Binary mode keeps the written line ends exactly as given. The inner block closes the
        // stream, so the file is complete before it is loaded.
        std::ofstream txk(Path("Song.txk"), std::ios::binary);
        txk << "Title\r\nSinger\r\n#tc=3\r\nHel-lo\r\n";
    }
    TPlainLyricHost host;
    session->SetLyricHost(&host);
    Load(Path("Song.txk"), false, 6);
    // The host lives on this function's stack, so the session must let go of it before the
    // function returns. Its contents can still be read afterwards.
    session->SetLyricHost(nullptr);
    EXPECT_EQ(session->Song().FileName(), Path("Song.Mid"));
    // The file's "#tc=3" counts channels from 1, while LyricChannel counts from 0.
    EXPECT_EQ(session->LyricChannel(), 2);
    EXPECT_EQ(host.Caption(), "Title   Singer");
    std::vector<std::pair<std::string, std::int32_t>> syllables;
    // Chain entries without text are left out, so only real syllables are compared with the notes'
    // start ticks.
    for (const IChain& e : host.Timeline().Chain)
        if (!e.Text.empty()) syllables.emplace_back(e.Text, e.StartTime);
    EXPECT_EQ(syllables,
              (std::vector<std::pair<std::string, std::int32_t>>{{"Hel", 480}, {"lo", 960}}));
}

TEST_F(SessionTest, AStartPausedSongWaitsAtTickZeroUntilPlayed) {
    session->SetStartPausedOption(true);
    Load(Write(TwoNotes()), true);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    // 200 ms of timer steps would have played the first note of a running song; here neither it
    // nor the program change may appear.
    Step(50);
    EXPECT_TRUE(NotesAndPrograms(ShortMessages(Capture())).empty());
    EXPECT_FALSE(session->Started());

    recorder.told.clear();
    session->PauseToggle();
    EXPECT_TRUE(session->Started());
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"released", "display", "rewind"}));
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    // No step is made by hand after the toggle: starting the song plays tick 0 by itself.
    EXPECT_EQ(NotesAndPrograms(ShortMessages(Capture())),
              (std::vector<std::uint32_t>{Packed(0xC0, 5), Packed(0x90, 60, 100)}));
    session->PauseToggle();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    session->PauseToggle();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
}

TEST_F(SessionTest, ASeekInAWaitingStartPausedSongStartsItHeldAtTheTarget) {
    session->SetStartPausedOption(true);
    Load(Write(TwoNotes()), true);
    recorder.told.clear();
    session->SeekTo(480);
    // The length is asked of the player, so the test does not depend on which event the player
    // takes as the end.
    const std::string jump = "jump 480 " + std::to_string(Player().MaxPosition());
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"released", "display", jump}));
    EXPECT_TRUE(session->Started());
    // The seek starts the song, as the started mark shows, but holds it at the target; a further
    // toggle is needed to hear it.
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    EXPECT_EQ(Player().GetPosition(), 480);
    session->PauseToggle();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    // Two steps after resuming, the song still plays and no stop has been counted, so starting
    // through a seek is not mistaken for an end.
    Step(2);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(libraryStops, 0);
}

TEST_F(SessionTest, WithoutTheOptionAStartPausedRequestPlaysAtOnce) {
    // Waiting needs both the session's option and the request in the load call. With the request
    // alone the song plays at once and is not given the started mark.
    Load(Write(TwoNotes()), true);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_FALSE(session->Started());
}

TEST_F(SessionTest, ASeekStaysInsideTheSongAndLandsBeforeItsEnd) {
    TSongBuilder song(kPPQN);
    // The note-off at 4800 sets the length used by the rows: the last ten ticks begin at 4790, and
    // a seek into them or beyond lands on 4800 - 400 = 4400.
    song.Note(1, 0, 0, 60, 100, 4800);  // the last channel message at tick 4800
    Load(Write(song));
    ASSERT_EQ(Player().MaxPosition(), 4800);
    // Each row: where a seek asks to go and where the song goes.
    const std::vector<std::pair<std::int32_t, std::int32_t>> rows = {
        {1000, 1000},  // inside the song
        {4789, 4789},  // just before the last 10 ticks
        {4790, 4400},  // into the last 10 ticks: 400 ticks before the end
        {9000, 4400},  // past the end
        {-50, 0},      // before the start
    };
    for (const auto& [asked, expected] : rows) {
        session->SeekTo(asked);
        EXPECT_EQ(Player().GetPosition(), expected) << asked;
        // Observers are told the position reached, not the one asked for, followed by the length.
        EXPECT_EQ(recorder.told.back(), "jump " + std::to_string(expected) + " 4800") << asked;
    }
    session->SeekTo(1000);
    // SeekBy is relative to the current position: 1000 + 480 = 1480.
    session->SeekBy(480);
    EXPECT_EQ(Player().GetPosition(), 1480);
}

TEST_F(SessionTest, SeekingWithoutASongDoesNothing) {
    // With no song loaded there is no length to limit the target, so the seek returns without
    // telling the observers.
    session->SeekTo(100);
    EXPECT_TRUE(recorder.told.empty());
    EXPECT_EQ(Player().GetPosition(), 0);
}

TEST_F(SessionTest, TheChosenResetIsSentBeforeTheSongStarts) {
    session->SetResetKind(1);
    Load(Write(TwoNotes()));
    const auto sent = LongMessages(Capture());
    // Exactly one long message is expected; the default choice sends none at all.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], 0x41) << "GS reset";
}

TEST_F(SessionTest, AResetSilencesTheSoundingNotesThenSendsItsSystemExclusive) {
    Load(Write(TwoNotes()));
    Capture().Clear();
    // The kinds are sent in ascending order, and the expected list is compared in that same order.
    for (int kind : {0, 1, 2}) session->SendReset(kind);
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
    };
    EXPECT_EQ(LongMessages(Capture()), expected);
    EXPECT_EQ(ShortMessages(Capture()).front(), Packed(0x80, 60));
    EXPECT_EQ(Capture().Messages().front().kind, TCapturedMessage::Kind::Short)
        << "the note was released before the first reset";
}

TEST_F(SessionTest, TheTempoFieldsShowTheSongsTempoAtThePositionAndTheOffsetApart) {
    TSongBuilder song = TwoNotes();
    // The last argument is the power of two of the denominator, as in a MIDI file: 3 and 2 mean
    // 3/4. A bar is then 3 * 480 = 1440 ticks.
    song.TimeSignature(0, 0, 3, 2);
    song.Tempo(0, 1800, 400000);  // 150 beats per minute from tick 1800
    // This note stretches the song to tick 2100. Without it the song would end at 960, and the
    // seeks to 1500 and 1900 would be pulled back.
    song.Note(1, 2000, 0, 64, 80, 100);
    Load(Write(song));
    session->SetTempoOffset(5);
    EXPECT_EQ(Player().GetDeltaT(), 5);
    TTempoFields fields = session->TempoFields();
    EXPECT_EQ(fields.Bpm, 120) << "the sequencer's tempo holds the offset; the field does not";
    EXPECT_EQ(fields.Offset, 5);
    // The offset is taken out again so that the rows below see the song's own tempo.
    session->SetTempoOffset(0);
    // Each row: a position and the bar (from 0), beat (from 1) and tempo shown there.
    struct Row {
        std::int32_t Tick, Bar, Beat, Bpm;
    };
    // Tick 1500 is 60 ticks into bar 1, and 1900 is 460 ticks into it, still under the 480 of the
    // first beat. The last row goes backwards to show that the tempo is looked up for the position
    // and not kept from the previous seek.
    const std::vector<Row> rows = {
        {1500, 1, 1, 120},  // 3/4: bar 1, first beat
        {1900, 1, 1, 150},  // after the tempo change
        {100, 0, 1, 120},   // backwards: the tempo of the start again
    };
    for (const Row& row : rows) {
        session->SeekTo(row.Tick);
        fields = session->TempoFields();
        EXPECT_EQ(fields.Bar, row.Bar) << row.Tick;
        EXPECT_EQ(fields.Beat, row.Beat) << row.Tick;
        EXPECT_EQ(fields.Bpm, row.Bpm) << row.Tick;
    }
}

TEST(BpmText, ShowsTheOffsetBesideTheBeatsPerMinute) {
    // Each row: beats per minute, offset, the text.
    EXPECT_EQ(BpmText(120, 0), "120");
    EXPECT_EQ(BpmText(120, 5), "120 (+5)");
    EXPECT_EQ(BpmText(120, -5), "120 (-5)");
    EXPECT_EQ(BpmText(0, 100), "0 (+100)");
}

TEST_F(SessionTest, ShiftSynchroMovesTheLyricMarkersOfTheLoadedSongOnly) {
    TSongBuilder song(kPPQN);
    song.Lyric(1, 480, "la");
    song.Note(1, 480, 0, 60, 100, 240);
    const std::string path = Write(song, "song.kar");
    session->ShiftSynchro(30);  // no song yet: nothing to move, nothing breaks
    Load(path);
    const std::vector<std::int32_t> before = SynchroTicks(session->Song());
    ASSERT_GE(before.size(), 3u) << "syllable-on, syllable-off, end of track";
    session->ShiftSynchro(30);
    const std::vector<std::int32_t> after = SynchroTicks(session->Song());
    ASSERT_EQ(after.size(), before.size());
    // The loop stops one short, leaving out the end-of-track event, which is not required to move
    // with the lyric markers.
    for (std::size_t i = 0; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 30) << i;
}

TEST_F(SessionTest, APauseModeSongRewindsToAPauseAtItsEndAndPlaysAgain) {
    TSongBuilder song(kPPQN);
    song.Tempo(0, 0, 500000);
    song.Note(1, 0, 0, 60, 100, 240);
    session->SetStartPausedOption(true);
    Load(Write(song), true);
    session->PauseToggle();
    ASSERT_TRUE(session->Started());
    recorder.told.clear();
    // The last event is the lyric builder's closing marker at 576 ticks (600 ms); then pause
    // mode rewinds instead of stopping.
    Step(160);
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPaused);
    EXPECT_EQ(Player().GetPosition(), 0);
    EXPECT_FALSE(session->Started()) << "the pause handler saw tick 0";
    EXPECT_EQ(recorder.Count("rewind"), 1);
    EXPECT_EQ(libraryStops, 0);
    Capture().Clear();
    // After the rewind this toggle starts the song afresh, so its first note at tick 0 is sent
    // again.
    session->PauseToggle();
    EXPECT_EQ(Player().State(), TMidiPlayerState::stPlaying);
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x90, 0),
              (std::vector<std::uint32_t>{Packed(0x90, 60, 100)}));
}

TEST_F(SessionTest, DestroyingTheSessionWhilePlayingPostsNoStop) {
    TSongBuilder song(kPPQN);
    // The note is far longer than the three steps made below, so it is certainly sounding when the
    // session goes.
    song.Note(1, 0, 0, 60, 100, 2400);
    Load(Write(song));
    Step(3);
    session.reset();
    // Any stop posted during destruction would run here, after the session is gone; the unchanged
    // count shows that there was none.
    Deliver();
    EXPECT_EQ(libraryStops, 0);
    // Its devices closed after releasing the sounding note.
    const auto record = Capture().Messages();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back().kind, TCapturedMessage::Kind::Close);
    // Exactly one release: the note is neither left hanging nor released twice.
    EXPECT_EQ(MessagesOf(ShortMessages(Capture()), 0x80, 0),
              (std::vector<std::uint32_t>{Packed(0x80, 60)}));
}

TEST_F(SessionTest, MutingAChannelMakesItTheCurrentChannel) {
    session->SetChannelMute(2, true);
    EXPECT_TRUE(Player().FMute[2].load());
    EXPECT_EQ(session->LyricChannel(), 2);
    session->ToggleChannelMute(17);  // channels wrap: 17 is channel 1 (counted from 0)
    EXPECT_TRUE(session->Mix().Muted(1));
    EXPECT_EQ(session->LyricChannel(), 1);
    // A toggle makes its channel current in both directions, here while unmuting channel 2.
    session->ToggleChannelMute(2);
    EXPECT_FALSE(Player().FMute[2].load());
    EXPECT_EQ(session->LyricChannel(), 2);
}

TEST_F(SessionTest, ResetMixStartsFromTheNeutralMixAndTempo) {
    session->Mix().SetAllMuted(true);
    // Channel 4 is made to differ from "All" so that the reset has something to undo. "All" itself
    // survives the reset, which is why channel 4 ends up muted and not audible.
    session->SetChannelMute(4, false);
    session->Mix().Transposition().Move(2);
    session->Mix().Velocity().Move(-5);
    session->SetTempoOffset(7);
    session->ResetMix();
    EXPECT_TRUE(session->Mix().Muted(4)) << "every mute follows All";
    EXPECT_TRUE(Player().FMute[4].load());
    EXPECT_EQ(Player().FTranspose[0].load(), 0);
    EXPECT_EQ(Player().FVelocityOffset[0].load(), 0);
    EXPECT_EQ(session->TempoOffset(), 0);
}

TEST_F(SessionTest, TheMasterKnobsAreSentAndTheStartResendsExpressionAndReverb) {
    session->SetExpression(-27);  // expression 127 - 27
    session->SetReverb(10);       // reverb 40 + 10
    Load(Write(TwoNotes()));
    const auto shorts = ShortMessages(Capture());
    // The two blocks of sixteen come first; the song's own messages follow and are not looked at
    // here.
    ASSERT_GE(shorts.size(), 32u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(shorts[static_cast<std::size_t>(c)], Packed(0xB0 | c, 11, 100)) << c;
        EXPECT_EQ(shorts[static_cast<std::size_t>(16 + c)], Packed(0xB0 | c, 91, 50)) << c;
    }
    // The session keeps the knobs as offsets, and loading a song does not set them back.
    EXPECT_EQ(session->Expression(), -27);
    EXPECT_EQ(session->Reverb(), 10);
}

}  // namespace
}  // namespace trovela::test
