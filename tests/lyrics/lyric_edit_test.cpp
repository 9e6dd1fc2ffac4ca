/*
 * Opens small songs in the lyric editor, changes rows by index and checks the rows, the modified
 * flag and the saved song. Saved bytes are read back through the song reader by MetasOf and
 * NotesOf, so those checks do not rest on the editor's own view of what it wrote. One running row
 * index covers all tracks and shifts as rows are inserted or removed. The first tests stay in
 * memory; the LyricEditFiles tests save to a real path, where file modes and failed writes matter.
 */
#include "lyrics/lyric_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela {
namespace {

using test::Bytes;
using test::TSongBuilder;

// One meta event of a song as read back: track, tick, type and payload text.
struct TMeta {
    int track;
    std::int32_t tick;
    int type;
    std::string text;
    bool operator==(const TMeta&) const = default;
};

// GoogleTest finds this through the argument's namespace, so it has to stand beside TMeta. Without
// it a failed comparison would print raw object bytes.
void PrintTo(const TMeta& m, std::ostream* os) {
    *os << "{" << m.track << ", " << m.tick << ", " << m.type << ", \"" << m.text << "\"}";
}

// Every meta event but the end of track of a song file's bytes, read through the song reader.
std::vector<TMeta> MetasOf(const Bytes& file) {
    TMidiData song;
    song.OpenFromBytes(file, false);
    std::vector<TMeta> out;
    for (int t = 0; t < song.GetNoTracks(); ++t) {
        const TMidiTrack* track = song.GetTrack(t);
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            if (e.Status != 0xFF) continue;
            // The payload begins with the type byte and e.Size counts it, so the text runs from p
            // + 1 to p + e.Size: "la" has Size 3.
            const std::uint8_t* p = track->Payload(e);
            if (p[0] == 0x2F) continue;
            out.push_back({t, e.Tick, p[0], std::string(p + 1, p + e.Size)});
        }
    }
    return out;
}

// Counts events whose high status nibble is 9, on whatever channel, over all tracks.
int NotesOf(const Bytes& file) {
    TMidiData song;
    song.OpenFromBytes(file, false);
    int notes = 0;
    for (int t = 0; t < song.GetNoTracks(); ++t)
        for (std::int32_t i = 0; i < song.GetTrack(t)->Count(); ++i)
            if ((song.GetTrack(t)->GetBuffer()[i].Status & 0xF0) == 0x90) ++notes;
    return notes;
}

// Gives five rows on track 1: the two @ headers at indexes 0 and 1, then the syllables at 2, 3 and
// 4 with ticks 480, 960 and 1440. The tests that open it rely on these indexes. The leading
// backslash and slash stay part of the row text.
Bytes KarSong() {
    return test::KaraokeSong("Lune", {{480, "\\Au ", 60}, {960, "clair", 62}, {1440, "/de ", 64}});
}

TEST(LyricEdit, AKarSongListsItsHeaderLinesAndSyllablesAndSavesBackUnchanged) {
    const Bytes file = KarSong();
    TLyricEdit edit;
    edit.OpenFromBytes(file, "lune.kar");
    std::vector<std::string> texts;
    for (const TLyricRow& row : edit.Rows()) {
        EXPECT_EQ(row.track, 1);
        EXPECT_EQ(LyricKindName(row.type), "Text");
        texts.push_back(row.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"@KMIDI KARAOKE FILE", "@TLune", "\\Au ", "clair",
                                               "/de "}));
    EXPECT_EQ(edit.Rows()[3].tick, 960);
    // The number is per track: row 3 is also event 3 because track 0 lists no rows.
    EXPECT_EQ(edit.Rows()[3].event, 3);
    EXPECT_FALSE(edit.Modified());

    const Bytes saved = edit.SaveToBytes();
    // Compared as events rather than raw bytes, so a different encoding of the same song still
    // passes.
    EXPECT_EQ(MetasOf(saved), MetasOf(file));
    EXPECT_EQ(NotesOf(saved), NotesOf(file));
}

TEST(LyricEdit, ListsOnlyTextLikeMetaEventsAndKeepsTheOthersWhenSaving) {
    TSongBuilder b(96);
    b.Meta(0, 0, 0x03, "Tune")
        .Tempo(0, 0, 500000)
        .Meta(0, 10, 0x06, "Verse")
        .Meta(0, 20, 0x07, "Cue");
    b.Meta(0, 30, 0x09, "nine")
        .Meta(0, 40, 0x10, "sixteen")
        .Meta(0, 50, 0x7F, "seq")
        .Lyric(0, 60, "la");
    b.Meta(1, 0, 0x02, "(c)")
        .Meta(1, 5, 0x04, "Piano")
        .Meta(1, 6, 0x08, "eight")
        .NoteOn(1, 7, 0, 60);
    const Bytes file = b.Build();
    TLyricEdit edit;
    edit.OpenFromBytes(file, "s.mid");
    // The number is checked beside the name because types 8 and 9 both show as MiscText.
    std::vector<std::pair<int, std::string>> listed;
    for (const TLyricRow& row : edit.Rows())
        listed.push_back({row.type, std::string(LyricKindName(row.type)) + ":" + row.text});
    EXPECT_EQ(listed, (std::vector<std::pair<int, std::string>>{{3, "TrackName:Tune"},
                                                                {9, "MiscText:nine"},
                                                                {5, "Lyric:la"},
                                                                {2, "Copyright:(c)"},
                                                                {4, "InstrumentName:Piano"},
                                                                {8, "MiscText:eight"}}));
    // Choosing the kind a type 9 row shows keeps its own number.
    EXPECT_TRUE(edit.SetKind(1, "MiscText"));
    EXPECT_EQ(edit.Rows()[1].type, 9);

    // Nothing edited: every meta event comes back, the texts after the other events of
    // their tick (the name now follows the tempo at tick 0).
    std::vector<TMeta> saved = MetasOf(edit.SaveToBytes());
    std::vector<TMeta> expected = MetasOf(file);
    // Track 0 has the name and then the tempo at tick 0, and saving puts the tempo first. The
    // other ticks hold one meta each, so this single swap gives the whole expected order.
    ASSERT_EQ(expected[0].type, 3);
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(saved, expected);
}

TEST(LyricEdit, EditsOfTickKindAndTextAreWrittenAsTheRowsSay) {
    TLyricEdit edit;
    edit.OpenFromBytes(KarSong(), "lune.kar");
    ASSERT_TRUE(edit.SetKind(3, "Lyric"));
    ASSERT_TRUE(edit.SetText(3, "claire"));
    ASSERT_TRUE(edit.SetTickText(4, "2000"));
    EXPECT_TRUE(edit.Modified());
    const std::vector<TMeta> saved = MetasOf(edit.SaveToBytes());
    EXPECT_NE(std::find(saved.begin(), saved.end(), TMeta{1, 960, 5, "claire"}), saved.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), TMeta{1, 2000, 1, "/de "}), saved.end());
    // The old text must be gone: finding the new event alone would also pass if saving had added
    // it beside the original.
    EXPECT_EQ(
        std::count_if(saved.begin(), saved.end(), [](const TMeta& m) { return m.text == "clair"; }),
        0);
}

TEST(LyricEdit, RefusedValuesChangeNothing) {
    TLyricEdit edit;
    edit.OpenFromBytes(KarSong(), "lune.kar");
    const std::vector<TLyricRow> before = edit.Rows();
    // The calls run in order while the table is initialised, so all refusals have happened before
    // the first check. Rows 0 to 4 exist, which makes 5 the first missing index. "\xC3" is a UTF-8
    // lead byte without its continuation byte.
    const struct {
        const char* what;
        bool accepted;
    } cases[] = {
        {"tick letters", edit.SetTickText(2, "abc")},
        {"tick empty", edit.SetTickText(2, "")},
        {"tick negative", edit.SetTickText(2, "-1")},
        {"tick past 2^31-1", edit.SetTickText(2, "2147483648")},
        {"tick with trailing text", edit.SetTickText(2, "12x")},
        {"tick of a missing row", edit.SetTick(99, 5)},
        {"unknown kind", edit.SetKind(2, "Marker")},
        {"text not UTF-8", edit.SetText(2, "\xC3")},
        {"text too long for one event", edit.SetText(2, std::string(70000, 'a'))},
        {"remove a missing row", edit.Remove(5)},
        {"insert after a missing row", edit.Insert(5).has_value()},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.accepted) << c.what;
    EXPECT_EQ(edit.Rows(), before);
    EXPECT_FALSE(edit.Modified());
    // The largest signed 32-bit tick is accepted, one below the refused value. It comes last
    // because it changes the row.
    EXPECT_TRUE(edit.SetTickText(2, "2147483647"));
}

TEST(LyricEdit, InsertDuplicatesTheRowAndRenumbersTheRestOfItsTrack) {
    TSongBuilder b(96);
    b.Text(0, 0, "a").Text(1, 0, "x").Text(1, 10, "y").Text(1, 20, "z").Text(2, 0, "other");
    TLyricEdit edit;
    edit.OpenFromBytes(b.Build(), "s.mid");
    // The rows a, x, y, z, other start at 0 to 4. The copy of x lands at 2, so y and z move to 3
    // and 4 and their event numbers rise from 1 and 2 to 2 and 3. The row of track 2 moves to 5
    // but keeps event 0.
    ASSERT_EQ(edit.Insert(1), std::optional<std::size_t>(2));
    std::vector<std::pair<int, int>> numbers;
    for (const TLyricRow& row : edit.Rows()) numbers.push_back({row.track, row.event});
    EXPECT_EQ(numbers,
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}}));
    EXPECT_EQ(edit.Rows()[2].text, "x");
    EXPECT_TRUE(edit.Modified());
    // The last row too: the copy is appended.
    EXPECT_EQ(edit.Insert(5), std::optional<std::size_t>(6));

    const std::vector<TMeta> saved = MetasOf(edit.SaveToBytes());
    EXPECT_EQ(std::count(saved.begin(), saved.end(), TMeta{1, 0, 1, "x"}), 2);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), TMeta{2, 0, 1, "other"}), 2);
}

TEST(LyricEdit, RemovingEveryRowRemovesEveryTextEventTrackNamesIncluded) {
    TSongBuilder b(96);
    b.Meta(0, 0, 0x03, "Name")
        .Meta(0, 0, 0x06, "Mark")
        .Text(0, 5, "t")
        .Meta(1, 0, 0x03, "Other")
        .NoteOn(1, 3, 0, 60);
    // Row 0 is removed repeatedly, as the rows after it move down. A refused removal ends the test
    // through the assertion, so the loop cannot run forever.
    TLyricEdit edit;
    edit.OpenFromBytes(b.Build(), "s.mid");
    while (edit.RowCount() > 0) ASSERT_TRUE(edit.Remove(0));
    const Bytes saved = edit.SaveToBytes();
    EXPECT_EQ(MetasOf(saved), (std::vector<TMeta>{{0, 0, 6, "Mark"}}));
    EXPECT_EQ(NotesOf(saved), 1);
    // Asks the editor's own song too, so a name remembered apart from the events would show here.
    EXPECT_EQ(edit.Song().GetTrack(0)->GetTrackName(), "");
}

TEST(LyricEdit, TextsKeepTheSongsCharacterSet) {
    // Windows-1252 texts: an unchanged row keeps its bytes, an edited one is written in the
    // same code page, and text the code page cannot hold is written as UTF-8.
    TSongBuilder b(96);
    // The accented letters take one byte each here but two in UTF-8, so comparing bytes shows
    // which encoding was written.
    b.Lyric(0, 0, "Caf\xE9 cr\xE8me").Lyric(0, 10, "\xE0 la fen\xEAtre").Lyric(0, 20, "d\xE9j\xE0");
    TLyricEdit edit;
    edit.OpenFromBytes(b.Build(), "s.kar");
    ASSERT_EQ(edit.Rows()[0].text, "Café crème");
    ASSERT_TRUE(edit.SetText(1, "à la fenêtre!"));
    ASSERT_TRUE(edit.SetText(2, "日本"));
    const std::vector<TMeta> saved = MetasOf(edit.SaveToBytes());
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].text, "Caf\xE9 cr\xE8me");
    EXPECT_EQ(saved[1].text, "\xE0 la fen\xEAtre!");
    EXPECT_EQ(saved[2].text, "日本");
}

class LyricEditFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep concurrent runs and sibling tests in separate folders.
        dir = std::filesystem::temp_directory_path() /
              ("trovela-lyric-edit-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overloads report filesystem errors without throwing, so cleanup trouble
        // does not fail a passed test. Owner rights come back first because removing entries needs
        // write access to the folder.
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

TEST_F(LyricEditFiles, SavingWritesTheFileTheSongReaderReadsAndLeavesOtherCopiesAlone) {
    const std::string path = (dir / "lune.kar").string();
    test::WriteFile(path, KarSong());
    TMidiData playing;  // the song the console would hold
    playing.SetFileName(path);
    playing.Open();
    // Taken before the save: playing is a separate TMidiData loaded from the same path and must
    // not follow the editor's removal.
    const std::int32_t playingCount = playing.GetTrack(1)->Count();

    TLyricEdit edit;
    edit.Open(path);
    ASSERT_TRUE(edit.SetText(2, "\\Oh "));
    ASSERT_TRUE(edit.Remove(4));
    edit.Save();
    EXPECT_FALSE(edit.Modified());

    TLyricEdit reread;
    reread.Open(path);
    ASSERT_EQ(reread.RowCount(), 4u);
    EXPECT_EQ(reread.Rows()[2].text, "\\Oh ");
    EXPECT_EQ(playing.GetTrack(1)->Count(), playingCount);
}

TEST_F(LyricEditFiles, SavingOverAReadOnlyFileSucceedsAndKeepsItReadOnly) {
    const std::string path = (dir / "ro.kar").string();
    test::WriteFile(path, KarSong());
    ::chmod(path.c_str(), 0444);
    TLyricEdit edit;
    edit.Open(path);
    ASSERT_TRUE(edit.SetText(3, "bleu"));
    // An ordinary user cannot open a 0444 file for writing, so a plain overwrite would fail here.
    edit.Save();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    TLyricEdit reread;
    reread.Open(path);
    EXPECT_EQ(reread.Rows()[3].text, "bleu");
}

TEST_F(LyricEditFiles, AFailedSaveKeepsTheRowsTheNameAndTheModifiedFlag) {
    const std::string path = (dir / "lune.kar").string();
    test::WriteFile(path, KarSong());
    TLyricEdit edit;
    edit.Open(path);
    ASSERT_TRUE(edit.SetText(2, "changed"));
    const std::vector<TLyricRow> rows = edit.Rows();
    // The folder "missing" is never created, so the write has no place to go. The new name must
    // not be taken over, or the later Save would aim at that folder as well.
    EXPECT_ANY_THROW(edit.SaveAs((dir / "missing" / "x.kar").string()));
    EXPECT_EQ(edit.FileName(), path);
    EXPECT_EQ(edit.Rows(), rows);
    EXPECT_TRUE(edit.Modified());
    // The rows are applied again on the next save, not twice.
    edit.Save();
    TLyricEdit reread;
    reread.Open(path);
    EXPECT_EQ(reread.Rows().size(), rows.size());
}

TEST_F(LyricEditFiles, AFileThatIsNotASongIsRefusedWithTheEditorEmpty) {
    const std::string path = (dir / "bad.mid").string();
    // A Standard MIDI File begins with "MThd"; these bytes do not.
    test::WriteFile(path, Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
    TLyricEdit edit;
    EXPECT_ANY_THROW(edit.Open(path));
    EXPECT_EQ(edit.RowCount(), 0u);
}

}  // namespace
}  // namespace trovela
