/*
 * Checks that song catalogues survive a trip through the binary record format, and that text lists
 * are turned into the same kind of rows. The Jbk tests build rows in memory, write them to a byte
 * buffer, cut or alter that buffer where needed, and read it back for a field-by-field comparison.
 * The TextLists tests put small files into a scratch folder, because loading a list looks up its
 * names on disk; only the parsing test works on text alone. Rows hold their number in the first
 * column, so many expectations depend on how songs and comments are counted.
 */
#include "library/catalogue_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/jbk_file.h"
#include "library/text_catalogue.h"
#include "library_fixtures.h"
#include "platform/exception.h"

namespace trovela {
namespace {

using test::Bytes;

// Leaves MemberKind, MemberName and Position at their defaults; a row for a song inside an archive
// has to set them afterwards, as ThreeRows does.
SongRow Row(const std::string& caption, std::vector<std::string> columns, const std::string& path,
            std::uint8_t kind, std::int32_t size, int picture) {
    SongRow row;
    row.caption = caption;
    row.columns = std::move(columns);
    row.picture = picture;
    row.entry.Kind = kind;
    row.entry.Path = path;
    row.entry.Size = size;
    return row;
}

// The size check is an ASSERT, so a mismatch leaves this function before the loop can index past
// the shorter list. It does not end the calling test, which goes on with its next line.
void ExpectSameRows(const std::vector<SongRow>& a, const std::vector<SongRow>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].caption, b[i].caption) << i;
        EXPECT_EQ(a[i].columns, b[i].columns) << i;
        EXPECT_EQ(a[i].picture, b[i].picture) << i;
        EXPECT_EQ(a[i].entry.Kind, b[i].entry.Kind) << i;
        EXPECT_EQ(a[i].entry.MemberKind, b[i].entry.MemberKind) << i;
        EXPECT_EQ(a[i].entry.Path, b[i].entry.Path) << i;
        EXPECT_EQ(a[i].entry.MemberName, b[i].entry.MemberName) << i;
        EXPECT_EQ(a[i].entry.Size, b[i].entry.Size) << i;
        EXPECT_EQ(a[i].entry.Position, b[i].entry.Position) << i;
    }
}

// One row of each sort the format has to carry: a plain file, a comment, and an archive member.
// The member has empty columns before a filled last one, so a writer that dropped empty columns
// would shift the picture path.
std::vector<SongRow> ThreeRows() {
    SongRow member = Row("Member", {"3", "T3", "A3", "", "", "", "/pics/p.jpg"}, "/zips/a.zip",
                         skArchive, 300, 6);
    member.entry.MemberKind = skKar;
    member.entry.MemberName = "sub\\Member.kar";
    member.entry.Position = 2;
    return {Row("Song", {"1", "Title", "Artist"}, "/songs/Song.kar", skKar, 1234, 2),
            MakeCommentRow("-- Part two --", "1"), member};
}

TEST(Jbk, WritesTwelveHeaderBytesAndOneRecordPerRowAndReadsThemBack) {
    std::vector<SongRow> rows = ThreeRows();
    Bytes bytes = WriteJbk(rows);
    // Little-endian throughout: BD BC is the magic 0xBCBD, and the 3 at offset 4 is the number of
    // rows.
    const std::uint8_t header[] = {0xBD, 0xBC, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    // Must hold before the memcmp below, which reads 12 bytes whatever the buffer's size.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), header, 12), 0);
    // The first record: its length, then the caption "Song" counted.
    const std::uint8_t caption[] = {4, 0, 0, 0, 'S', 'o', 'n', 'g'};
    // The caption starts at 16: 12 header bytes plus 4 for the record length. Its own count takes
    // 4 more bytes, so "Song" begins at 20.
    EXPECT_EQ(std::memcmp(bytes.data() + 16, caption, 8), 0);
    JbkReadResult read = ReadJbk(bytes);
    EXPECT_EQ(read.status, JbkReadResult::Ok);
    ExpectSameRows(read.rows, rows);
    // Written again, the bytes are the same.
    EXPECT_EQ(WriteJbk(read.rows), bytes);
}

TEST(Jbk, KeepsRecordsOfAnyLength) {
    // The path comes to 7 + 3000 + 4 = 3011 characters, and the caption's 300 no longer fits a
    // one-byte count.
    std::string longPath = "/songs/" + std::string(3000, 'p') + ".kar";
    std::vector<SongRow> rows = {
        Row(std::string(300, 'c'), {"1", std::string(2000, 't')}, longPath, skKar, 1, 2)};
    JbkReadResult read = ReadJbk(WriteJbk(rows));
    ASSERT_EQ(read.status, JbkReadResult::Ok);
    ExpectSameRows(read.rows, rows);
}

TEST(Jbk, NumbersTheRowsOfTheOlderVariant) {
    // These rows carry no number in their first column, unlike those of ThreeRows; the reader has
    // to supply it for this variant.
    std::vector<SongRow> stored = {Row("A", {"Title A"}, "/a.kar", skKar, 1, 2),
                                   Row("B", {"Title B", "Artist B"}, "/b.kar", skKar, 2, 2)};
    Bytes bytes = WriteJbk(stored);
    // Changing the low byte from BD to BC is enough, because the records keep the layout that
    // WriteJbk gave them.
    bytes[0] = 0xBC;  // magic 0xBCBC
    JbkReadResult read = ReadJbk(bytes);
    ASSERT_EQ(read.status, JbkReadResult::Ok);
    ASSERT_EQ(read.rows.size(), 2u);
    // The number is inserted in front, counting from 1, and the stored columns move one place to
    // the right.
    EXPECT_EQ(read.rows[0].columns, (std::vector<std::string>{"1", "Title A"}));
    EXPECT_EQ(read.rows[1].columns, (std::vector<std::string>{"2", "Title B", "Artist B"}));
    // Saved, it becomes the current variant and reads back the same.
    JbkReadResult again = ReadJbk(WriteJbk(read.rows));
    // The numbers are now stored columns. Numbering them a second time would give "1", "1", "Title
    // A" and fail here.
    ExpectSameRows(again.rows, read.rows);
}

TEST(Jbk, KeepsTheRowsReadBeforeDamageAndRefusesOtherFiles) {
    Bytes bytes = WriteJbk(ThreeRows());
    const struct {
        const char* why;
        std::size_t cut;
        // Counts the records that lie whole before the cut. With the header alone the result is
        // still an error, since its count promises three records. At 7 bytes the magic is complete
        // but the count is not, hence ReadError and not BadMagic.
        std::size_t rowsRead;
    } cuts[] = {
        {"header only", 12, 0},
        {"inside the third record", bytes.size() - 5, 2},
        {"inside the header", 7, 0},
    };
    for (const auto& c : cuts) {
        JbkReadResult read = ReadJbk(std::span<const std::uint8_t>(bytes.data(), c.cut));
        EXPECT_EQ(read.status, JbkReadResult::ReadError) << c.why;
        EXPECT_EQ(read.rows.size(), c.rowsRead) << c.why;
    }
    // A record whose own fields claim more than its length is damage, not a crash.
    Bytes lying = bytes;
    // The count 4 becomes 0xFFFF, or 65535, far more than the record holds.
    lying[16] = 0xFF;  // caption length of the first record
    lying[17] = 0xFF;
    EXPECT_EQ(ReadJbk(lying).status, JbkReadResult::ReadError);
    Bytes other = test::ToBytes("#EXTM3U\n");
    JbkReadResult read = ReadJbk(other);
    EXPECT_EQ(read.status, JbkReadResult::BadMagic);
    EXPECT_TRUE(read.rows.empty());
}

class TextLists : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    // Returns the full path, so that a test can pass it on or expect it in a row. The default text
    // serves where the file only has to exist.
    std::string Put(const std::string& name, const std::string& text = "x") {
        test::WriteText(dir_ / name, text);
        return (dir_ / name).string();
    }
    // Gives "@1 Part two" for a comment and "1 /path" for a song, so one comparison covers order,
    // numbers and paths.
    std::vector<std::string> Describe(const std::vector<SongRow>& rows) {
        std::vector<std::string> out;
        for (const SongRow& row : rows)
            out.push_back(row.IsComment() ? "@" + row.columns[0] + " " + row.columns[1]
                                          : row.columns[0] + " " + row.entry.Path);
        return out;
    }
};

TEST_F(TextLists, FollowTheCurrentFolderOfACatList) {
    std::string first = Put("first/one.kar");
    Put("first/three.kar");
    std::string other = Put("other/two.kar");
    // The line ending in a backslash sets the folder for the bare names after it. The full path to
    // two.kar applies to that line alone: three.kar is still looked for in "first". The empty line
    // gives no row.
    std::string list = Put("lists/book.cat", dir_.path().string() +
                                                 "\\first\\\r\n"
                                                 "one.kar\r\n"
                                                 "@  Part two  \r\n" +
                                                 dir_.path().string() +
                                                 "/other/two.kar\r\n"
                                                 "three.kar\r\n"
                                                 "\r\n");
    CatalogueLoad load = LoadCatalogueFile(list, ScanOptions{});
    EXPECT_EQ(load.status, CatalogueLoad::Ok);
    // The comment shows the number of the row before it, yet takes up a place itself, so the next
    // song is 3 and not 2.
    EXPECT_EQ(Describe(load.rows),
              (std::vector<std::string>{"1 " + first, "@1 Part two", "3 " + other,
                                        "4 " + (dir_ / "first/three.kar").string()}));
}

TEST_F(TextLists, TakeRelativePathsFromTheListsFolderAndSkipM3uDirectives) {
    std::string song = Put("lists/songs/a.kar");
    Put("b.kar");
    std::string list = Put("lists/party.m3u",
                           "#EXTM3U\n#EXTINF:123,Someone - Something\nsongs\\a.kar\n../b.kar\n"
                           "missing.kar\n");
    CatalogueLoad load = LoadCatalogueFile(list, ScanOptions{});
    // Five lines give three rows: both "#" lines are dropped, and the missing file keeps its place
    // as a comment with the error text.
    ASSERT_EQ(load.rows.size(), 3u);
    EXPECT_EQ(load.rows[0].entry.Path, (dir_ / "lists/songs/a.kar").string());
    // The ".." stays in the path as written, so comparing with the plain path of b.kar would fail.
    EXPECT_EQ(load.rows[1].entry.Path, (dir_ / "lists/../b.kar").string());
    EXPECT_TRUE(load.rows[2].IsComment());
    EXPECT_EQ(load.rows[2].columns[1], "Erreur, missing.kar non trouvé");
    // In a ".cat" list a "#" line is an ordinary line (here a missing file).
    std::string cat = Put("lists/party.cat", "#1\nsongs/a.kar\n");
    CatalogueLoad catLoad = LoadCatalogueFile(cat, ScanOptions{});
    ASSERT_EQ(catLoad.rows.size(), 2u);
    EXPECT_TRUE(catLoad.rows[0].IsComment());
    EXPECT_EQ(catLoad.rows[1].entry.Path, song);
}

TEST_F(TextLists, ReadM3u8AsUtf8WithItsByteOrderMark) {
    std::string song = Put("Chanson \xC3\xA9t\xC3\xA9.kar");
    // The three bytes EF BB BF must go before the lines are examined. Otherwise "#EXTM3U" would
    // not start with "#" and would add a second row.
    std::string list = Put("list.m3u8", "\xEF\xBB\xBF#EXTM3U\nChanson \xC3\xA9t\xC3\xA9.kar\n");
    CatalogueLoad load = LoadCatalogueFile(list, ScanOptions{});
    ASSERT_EQ(load.rows.size(), 1u);
    EXPECT_EQ(load.rows[0].entry.Path, song);
    EXPECT_EQ(load.rows[0].caption, "Chanson \xC3\xA9t\xC3\xA9");
}

TEST_F(TextLists, ParseLinesWithoutLookingAtTheDisk) {
    // Five lines give three entries: the folder line only changes the current folder, and the
    // empty one is dropped. Blanks and tabs around a line do not count.
    std::vector<TextListLine> lines = ParseTextList("  \t/abs/dir/\n x.kar \n@note\nrel\\y.kar\n\n",
                                                    "/list", TextListFormat::Cat);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].folder, "/abs/dir/");
    EXPECT_EQ(lines[0].name, "x.kar");
    EXPECT_EQ(lines[1].kind, TextListLine::Comment);
    EXPECT_EQ(lines[1].name, "note");
    // A name with a relative folder of its own is joined to the list's folder "/list", not to the
    // current folder "/abs/dir/".
    EXPECT_EQ(lines[2].folder, "/list/rel/");
    EXPECT_EQ(lines[2].name, "y.kar");
}

TEST_F(TextLists, LoadReportsWhatItCannotRead) {
    EXPECT_EQ(LoadCatalogueFile(Put("a.txt"), ScanOptions{}).status,
              CatalogueLoad::UnknownExtension);
    EXPECT_EQ(LoadCatalogueFile((dir_ / "none.jbk").string(), ScanOptions{}).status,
              CatalogueLoad::CannotOpen);
    // The text is 12 bytes long, as much as a full header, so it is refused for its magic and not
    // for its length.
    EXPECT_EQ(LoadCatalogueFile(Put("bad.jbk", "garbage!!!!!"), ScanOptions{}).status,
              CatalogueLoad::BadFormat);
}

TEST_F(TextLists, SaveReplacesTheFileWholeAndConvertsTextListNames) {
    std::string path = (dir_ / "book.jbk").string();
    SaveCatalogueFile(path, ThreeRows());
    CatalogueLoad load = LoadCatalogueFile(path, ScanOptions{});
    ASSERT_EQ(load.status, CatalogueLoad::Ok);
    ExpectSameRows(load.rows, ThreeRows());
    // A catalogue that cannot be written is reported.
    EXPECT_THROW(SaveCatalogueFile((dir_ / "nowhere" / "x.jbk").string(), ThreeRows()),
                 EFCreateError);
    // These functions are given names of files that were never created: the extension alone
    // decides, in any case, and the new one is written in small letters.
    EXPECT_TRUE(NeedsJbkConversion("/a/b.CAT"));
    EXPECT_TRUE(NeedsJbkConversion("/a/b.m3u8"));
    EXPECT_FALSE(NeedsJbkConversion("/a/b.jbk"));
    EXPECT_EQ(JbkNameFor("/a/party.m3u8"), "/a/party.jbk");
    EXPECT_EQ(JbkNameFor("/a/book.CAT"), "/a/book.jbk");
}

}  // namespace
}  // namespace trovela
