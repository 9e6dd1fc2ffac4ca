// trovela-library run as a user would: the built program on files made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/id3v1.h"
#include "library/jbk_file.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

using test::Bytes;
using test::KarFile;
using test::RunTool;
using test::ToolResult;

// Each test runs the tool and judges its exit code, output and error text. The codes follow one
// pattern here: 0 for success, 1 when a file can't be read or opened, 2 when the command line
// itself is refused. GoogleTest builds a new fixture object for each test, so each has its own
// dir_.
class LibraryCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tool keeps its cache under the scratch folder, not in the user's own.
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    }
    ToolResult Run(const std::vector<std::string>& args) {
        return RunTool(TROVELA_LIBRARY_EXE, args, dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    test::ScratchDir dir_;
};

TEST_F(LibraryCommand, ScanPrintsTheRowsWithTitlesAndArtists) {
    test::WriteFile(dir_ / "songs" / "b.kar", KarFile("Title B", "Artist B"));
    // The title holds a real tab, which would split the row, so the tool prints it as a backslash
    // and a "t". This song has no artist, which is shown as "-".
    test::WriteFile(dir_ / "songs" / "a.mid", test::SongFile({{0x03, "Title\tA"}}));
    test::MakeZip(dir_ / "songs" / "pack.zip", {{"m.kar", KarFile("Zipped", "Z")}});
    std::string folder = Path("songs");
    ToolResult plain = Run({"scan", folder});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The columns are kind, number, caption, title, artist, path and archive member, the last
    // empty for a plain file. a.mid comes first though b.kar was written before it, and pack.zip
    // gives no row until --members is passed.
    EXPECT_EQ(plain.out, "midi\t1\ta\tTitle\\tA\t-\t" + folder + "/a.mid\t\n" +
                             "kar\t2\tb\tTitle B\tArtist B\t" + folder + "/b.kar\t\n");
    ToolResult members = Run({"scan", folder, "--members"});
    ASSERT_EQ(members.exitCode, 0) << members.err;
    EXPECT_NE(members.out.find("zip:kar\t3\tm\tZipped\tZ\t" + folder + "/pack.zip\tm.kar\n"),
              std::string::npos)
        << members.out;
    // The second run answers from the cache, with the same rows.
    EXPECT_EQ(Run({"scan", folder}).out, plain.out);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "cache" / "trovela"));
}

TEST_F(LibraryCommand, ScanReportsWhatItCannotRead) {
    ToolResult missing = Run({"scan", Path("nowhere")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot list " + Path("nowhere")), std::string::npos);
    test::WriteText(dir_ / "songs" / "broken.zip", "garbage");
    test::WriteFile(dir_ / "songs" / "fine.kar", KarFile("Fine", "F"));
    ToolResult broken = Run({"scan", Path("songs"), "--no-cache"});
    // One unreadable archive is enough for exit code 1, even though the scan goes on.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("Fine"), std::string::npos);  // the rest is listed
    EXPECT_NE(broken.err.find("broken.zip"), std::string::npos);
    EXPECT_EQ(Run({"scan"}).exitCode, 2);
    EXPECT_EQ(Run({"scan", "a", "b"}).exitCode, 2);
    EXPECT_EQ(Run({"scan", "a", "--bogus"}).exitCode, 2);
}

TEST_F(LibraryCommand, ConvertsATextListToAJbkThatReadsBackEqual) {
    test::WriteFile(dir_ / "songs" / "one.kar", KarFile("One", "Singer 1"));
    test::WriteFile(dir_ / "songs" / "two.kar", KarFile("Two", "Singer 2"));
    // Entries are relative to the list's folder and may use either slash. A line starting with "@"
    // becomes a comment row. three.kar is not created by this test, so its entry turns into a
    // comment row with an error text.
    test::WriteText(dir_ / "book.m3u",
                       "#EXTM3U\nsongs/one.kar\n@Second half\nsongs\\two.kar\n"
                       "songs/three.kar\n");
    ToolResult shown = Run({"catalogue", Path("book.m3u")});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Numbers count rows, comments included: the second song is the third row and shows 3, while a
    // comment row shows how many rows stand before it, here 1 and 3. The four empty columns after
    // the artist are style, album, year and picture. A comment has its text in the title column.
    std::string expected = "kar\t1\tone\tOne\tSinger 1\t\t\t\t\t" + Path("songs/one.kar") + "\t\n" +
                           "comment\t1\t\tSecond half\t\t\t\t\t\t\t\n" +
                           "kar\t3\ttwo\tTwo\tSinger 2\t\t\t\t\t" + Path("songs/two.kar") + "\t\n" +
                           "comment\t3\t\tErreur, three.kar non trouvé\t\t\t\t\t\t\t\n";
    EXPECT_EQ(shown.out, expected);
    ToolResult converted = Run({"convert", Path("book.m3u"), Path("book.jbk")});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    ToolResult again = Run({"catalogue", Path("book.jbk")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, expected);
    // Converting the ".jbk" itself gives the same bytes.
    ASSERT_EQ(Run({"convert", Path("book.jbk"), Path("copy.jbk")}).exitCode, 0);
    EXPECT_EQ(test::ReadBytes(dir_ / "copy.jbk"), test::ReadBytes(dir_ / "book.jbk"));
}

TEST_F(LibraryCommand, RefusesBadListsWithoutWritingAnything) {
    test::WriteText(dir_ / "bad.jbk", "not a catalogue");
    ToolResult bad = Run({"catalogue", Path("bad.jbk")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("not a valid catalogue file"), std::string::npos);
    EXPECT_EQ(bad.out, "");
    // A damaged ".jbk": the rows before the damage are shown, and the failure is reported.
    SongRow row;
    row.caption = "kept";
    row.columns = {"1", "T", "A"};
    row.entry = TKItem::FromPath("/x/kept.kar");
    Bytes bytes = WriteJbk(std::vector<SongRow>{row, row});
    // Losing the last 10 bytes damages the second of two equal rows and leaves the first whole, so
    // "kept" must still be printed.
    bytes.resize(bytes.size() - 10);
    test::WriteFile(dir_ / "cut.jbk", bytes);
    ToolResult cut = Run({"catalogue", Path("cut.jbk")});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.out.find("kept"), std::string::npos);
    EXPECT_NE(cut.err.find("damaged"), std::string::npos);
    ToolResult noConvert = Run({"convert", Path("cut.jbk"), Path("out.jbk")});
    // Unlike the listing, a conversion gives nothing for a damaged input: a partial output file
    // would look like a complete catalogue.
    EXPECT_EQ(noConvert.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.jbk"));
    // The input is damaged too, but the unsupported output name is refused first, hence 2 and not
    // 1.
    EXPECT_EQ(Run({"convert", Path("cut.jbk"), Path("out.cat")}).exitCode, 2);
    EXPECT_EQ(Run({"catalogue", Path("missing.jbk")}).exitCode, 1);
    EXPECT_EQ(Run({"catalogue", Path("list.txt")}).exitCode, 1);
}

TEST_F(LibraryCommand, ShowsAndSetsTheTagOfAnMp3File) {
    test::WriteFile(dir_ / "song.mp3", Bytes(500, 0x33));
    ToolResult none = Run({"tag", Path("song.mp3")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.out.find("no ID3v1 tag"), std::string::npos);
    ToolResult set = Run({"tag", Path("song.mp3"), "--title", "Ma chanson", "--artist", "Moi",
                          "--year", "2001", "--genre", "13", "--track", "4"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find("title\tMa chanson\n"), std::string::npos);
    EXPECT_NE(set.out.find("genre\t13\tPop\n"), std::string::npos);
    // 500 bytes of audio plus the 128-byte tag. The later edit must keep this size, since it
    // overwrites the tag.
    EXPECT_EQ(test::ReadBytes(dir_ / "song.mp3").size(), 628u);
    // Setting one field keeps the others.
    ASSERT_EQ(Run({"tag", Path("song.mp3"), "--album", "Live"}).exitCode, 0);
    Id3v1Tag tag;
    ASSERT_TRUE(ReadId3v1File(tag, Path("song.mp3")));
    EXPECT_EQ(tag.Title, "Ma chanson");
    EXPECT_EQ(tag.Album, "Live");
    EXPECT_EQ(tag.Track, 4);
    EXPECT_EQ(test::ReadBytes(dir_ / "song.mp3").size(), 628u);
}

TEST_F(LibraryCommand, RefusesBadTagValuesAndLeavesTheFileAlone) {
    test::WriteFile(dir_ / "song.mp3", Bytes(500, 0x33));
    // The limits are 30 characters for a title, 4 for a year and 255 for a track, which is stored
    // in one byte. Genre 144 is the "Unknown" entry and can't be chosen, and a genre must be given
    // as a number, not a name.
    const std::vector<std::vector<std::string>> bad = {
        {"--title", std::string(31, 't')},  // longer than its field
        {"--year", "12345"},
        {"--genre", "144"},
        {"--genre", "pop"},
        {"--track", "256"},
        {"--title"},  // no value
        {"--colour", "red"},
    };
    for (const auto& options : bad) {
        std::vector<std::string> args = {"tag", Path("song.mp3")};
        args.insert(args.end(), options.begin(), options.end());
        ToolResult result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << options[0];
        EXPECT_NE(result.err.find("usage: trovela-library tag"), std::string::npos);
    }
    // One check after the loop covers every refused run: nothing may be appended, not even an
    // empty tag.
    EXPECT_EQ(test::ReadBytes(dir_ / "song.mp3"), Bytes(500, 0x33));
    ToolResult missing = Run({"tag", Path("none.mp3"), "--title", "x"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Unable to open"), std::string::npos);
    EXPECT_EQ(Run({"frobnicate"}).exitCode, 2);
    ToolResult help = Run({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("trovela-library scan DIR"), std::string::npos);
}

}  // namespace
}  // namespace trovela
