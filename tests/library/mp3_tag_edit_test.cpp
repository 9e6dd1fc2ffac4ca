// The MP3 tag editor's decisions: what is written into the tag (widths, comment kept, a tag
// appended to a file without one), the read-only question and the permissions put back, and
// the row that shows the result. Each test works on its own copy of small MP3 fixtures.

#include "library/mp3_tag_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library_fixtures.h"
#include "platform/file_io.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::Mp3Frames;

// Three 417-byte frames, 1251 bytes, followed by the 128-byte tag. The 27-character comment leaves
// the last bytes of its field zero, so the tag reads with track 0 and the comment whole.
Bytes TaggedMp3() {
    return test::TaggedMp3("Old title", "Old artist", "Old album", "1999",
                           "Recorded live in the cellar", 13);
}

// The mask keeps the permission, set-id and sticky bits and drops the file type, so results
// compare directly with chmod values. A failed stat marks the test as failed and gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Keeps the original fixtures in a subfolder and lets a test edit a copy beside them. Read, Edit
// and Write are the steps of an edit: read the tag, merge the new fields through EditedTag, write
// the result.
class Mp3TagEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, so different tests running at the same time in
        // separate processes don't share files. Leftovers of an aborted run are removed first.
        folder = fs::temp_directory_path() / (std::string("trovela-tag-") + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "fixtures");
        test::WriteFile(folder / "fixtures" / "tagged.mp3", TaggedMp3());
        test::WriteFile(folder / "fixtures" / "untagged.mp3", Mp3Frames());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The copy a test edits.
    std::string Copy(const std::string& fixture) {
        const fs::path to = folder / fixture;
        fs::copy_file(folder / "fixtures" / fixture, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    static Id3v1Tag Read(const std::string& path) {
        Id3v1Tag tag;
        // A failed read is recorded without ending the test, and the caller then gets whatever the
        // tag holds, starting from its default values.
        EXPECT_TRUE(ReadId3v1File(tag, path)) << path;
        return tag;
    }
    static Mp3TagEdit Edit(std::string title, int genre = 13) {
        return Mp3TagEdit{std::move(title), "New artist", "New album", "2024", genre};
    }
    // Writes without a read-only question expected.
    static TagWriteResult Write(const std::string& path, const Id3v1Tag& tag) {
        // Being asked at all is the failure; the answer "no" then leaves the file as it is.
        return WriteTagWithPermission(path, tag, [](const std::string& asked) {
            ADD_FAILURE() << "unexpected read-only question for " << asked;
            return false;
        });
    }

    fs::path folder;
};

TEST_F(Mp3TagEditTest, AnEditReplacesTheFieldsAndKeepsTheCommentAndTheLength) {
    const std::string path = Copy("tagged.mp3");
    const auto before = fs::file_size(path);
    const Id3v1Tag read = Read(path);
    // EditedTag starts from the tag just read, which is how the comment survives although the edit
    // has no field for it. The 40-character title must come back as 30.
    const TagWriteResult r = Write(path, EditedTag(read, Edit(std::string(40, 'T'), 17)));
    ASSERT_TRUE(r.written) << r.reason;
    EXPECT_FALSE(r.openError);
    EXPECT_EQ(fs::file_size(path), before);  // the tag was overwritten, not appended
    const Id3v1Tag back = Read(path);
    EXPECT_EQ(back.Title, std::string(30, 'T'));
    EXPECT_EQ(back.Artist, "New artist");
    EXPECT_EQ(back.Album, "New album");
    EXPECT_EQ(back.Year, "2024");
    EXPECT_EQ(back.Genre, 17);
    EXPECT_EQ(back.Comment, "Recorded live in the cellar");
    // The audio before the tag is untouched.
    const Bytes bytes = ReadWholeFile(path);
    const Bytes frames = Mp3Frames();
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), bytes.begin()));
}

TEST_F(Mp3TagEditTest, AFileWithoutTagGetsOneAppendedWithNoGenreAsFF) {
    const std::string path = Copy("untagged.mp3");
    Id3v1Tag read;
    ASSERT_FALSE(ReadId3v1File(read, path));
    EXPECT_EQ(read.Genre, -1);
    const TagWriteResult r = Write(path, EditedTag(read, Edit("Song", -1)));
    ASSERT_TRUE(r.written) << r.reason;
    const Bytes bytes = ReadWholeFile(path);
    // 1251 bytes of frames plus 128 make 1379, and the size must stay there after the second edit.
    ASSERT_EQ(bytes.size(), Mp3Frames().size() + kId3v1Size);
    EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    EXPECT_EQ(bytes.back(), 0xFF);
    EXPECT_EQ(Read(path).Title, "Song");
    // A second edit overwrites the appended tag instead of adding another.
    ASSERT_TRUE(Write(path, EditedTag(Read(path), Edit("Again"))).written);
    EXPECT_EQ(fs::file_size(path), Mp3Frames().size() + kId3v1Size);
    EXPECT_EQ(Read(path).Title, "Again");
}

TEST_F(Mp3TagEditTest, EachFieldIsCutToItsWidth) {
    struct Case {
        Mp3TagEdit edit;
        Id3v1Tag expected;
    };
    const std::string a30(30, 'a'), b30(30, 'b'), c30(30, 'c');
    // In the first case each text is one or two characters too long. In the third, the cut takes
    // the "x" and leaves 28 letters and two blanks, which are then dropped, while the blank inside
    // "1 2" stays. Genres 0 and 144 are kept as given, and 300 becomes -1.
    const Case cases[] = {
        {{a30 + "xx", b30 + "yy", c30 + "zz", "20245", 0}, {a30, b30, c30, "2024", "", "", 0}},
        {{"short", "", "", "", 144}, {"short", "", "", "", "", "", 144}},
        // Blanks the cut leaves at the end are the tag's padding: the file gives them not back.
        {{std::string(28, 'd') + "  x", "ab  ", "", "1 2 ", 1}, {std::string(28, 'd'), "ab", "", "1 2", "", "", 1}},
        // Out of the table: none.
        {{"t", "a", "b", "99", 300}, {"t", "a", "b", "99", "", "", -1}},
    };
    for (const Case& c : cases) {
        Id3v1Tag read;
        read.Comment = "kept";
        const Id3v1Tag t = EditedTag(read, c.edit);
        EXPECT_EQ(t.Title, c.expected.Title);
        EXPECT_EQ(t.Artist, c.expected.Artist);
        EXPECT_EQ(t.Album, c.expected.Album);
        EXPECT_EQ(t.Year, c.expected.Year);
        EXPECT_EQ(t.Genre, c.expected.Genre);
        EXPECT_EQ(t.GenreName, GenreName(c.expected.Genre));
        EXPECT_EQ(t.Comment, "kept");
    }
}

TEST(Mp3TagText, UnicodeTextIsCutBeforeABrokenCharacterAndStoredAsWindows1252WhenItCan) {
    // 29 ASCII letters then "é" in UTF-8 (2 bytes): the "é" does not fit in 30 bytes.
    const std::string utf8Long = std::string(29, 'x') + "\xC3\xA9";
    // 29 + 2 is 31 bytes. A plain cut at 30 would leave the lead byte 0xC3 alone at the end, so
    // the whole letter goes and 29 bytes remain.
    EXPECT_EQ(CutToWidth(utf8Long, 30), std::string(29, 'x'));
    // The same text in Windows-1252 is one byte per character and fits.
    const std::string cp1252 = SongTextFromUtf8(utf8Long);
    EXPECT_EQ(cp1252, std::string(29, 'x') + "\xE9");
    // In UTF-8, 0xE9 would start a longer sequence, but a text that already fits its width must
    // come back unchanged.
    EXPECT_EQ(CutToWidth(cp1252, 30), cp1252);
    const struct {
        std::string utf8, song;
    } texts[] = {
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"\xE2\x82\xAC 5", "\x80 5"},                   // the euro sign is 0x80
        {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x82\xE3\x81\x84"},  // Japanese stays UTF-8
        {"plain", "plain"},
    };
    for (const auto& t : texts) EXPECT_EQ(SongTextFromUtf8(t.utf8), t.song) << t.utf8;
}

TEST_F(Mp3TagEditTest, AReadOnlyFileIsWrittenOnYesAndStaysReadOnly) {
    const std::string path = Copy("tagged.mp3");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::vector<std::string> asked;
    const TagWriteResult r = WriteTagWithPermission(
        path, EditedTag(Read(path), Edit("Yes")), [&](const std::string& p) {
            asked.push_back(p);
            return true;
        });
    ASSERT_TRUE(r.written) << r.reason;
    EXPECT_EQ(asked, std::vector<std::string>{path});
    // The answer "yes" allows this one write; the exact earlier mode must be back afterwards.
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(Read(path).Title, "Yes");
}

TEST_F(Mp3TagEditTest, AReadOnlyFileIsLeftAloneOnNo) {
    const std::string path = Copy("tagged.mp3");
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    const Bytes before = ReadWholeFile(path);
    int questions = 0;
    const TagWriteResult r = WriteTagWithPermission(
        path, EditedTag(Read(path), Edit("No")), [&](const std::string&) {
            ++questions;
            return false;
        });
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.openError);
    // The open failed, but the file is still there and its attributes give no error. A vanished
    // file sets both flags.
    EXPECT_FALSE(r.attribError);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(ModeOf(path), 0440u);
}

TEST_F(Mp3TagEditTest, AVanishedFileGivesTheAttributeAndOpenErrorsAndIsNotCreated) {
    const std::string path = (folder / "gone.mp3").string();
    // Write's callback fails the test, so this also checks that no read-only question is asked for
    // a file that isn't there.
    const TagWriteResult r = Write(path, EditedTag(Id3v1Tag{}, Edit("x")));
    EXPECT_TRUE(r.attribError);
    EXPECT_TRUE(r.openError);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(fs::exists(path));
}

TEST(Mp3TagRow, TheRowShowsTheStoredTextsAndKeepsOrTakesThePicture) {
    Id3v1Tag written;
    written.Title = "Title";
    written.Artist = "Artist";
    written.Album = "Album";
    written.Year = "2001";
    written.Genre = -1;

    SongRow listed;  // freshly listed: only the index column
    listed.columns = {"12"};
    // A null picture means that column is left alone: the row grows from one column to six and
    // gets no seventh. The order is index, title, artist, style, album, year, picture.
    UpdateRowFromTag(listed, written, nullptr);
    EXPECT_EQ(listed.columns,
              (std::vector<std::string>{"12", "Title", "Artist", "Unknown", "Album", "2001"}));

    SongRow catalogued;  // a catalogue row with its picture
    catalogued.columns = {"3", "a", "b", "c", "d", "e", "/pics/old.jpg"};
    written.Genre = 13;
    UpdateRowFromTag(catalogued, written, nullptr);
    EXPECT_EQ(catalogued.Column(kColumnPicture), "/pics/old.jpg");
    // The test sets the tag's genre number but not its GenreName, so the style text has to come
    // from the number.
    EXPECT_EQ(catalogued.Column(kColumnStyle), "Pop");
    const std::string picture = "/pics/new.jpg";
    UpdateRowFromTag(catalogued, written, &picture);
    EXPECT_EQ(catalogued.Column(kColumnPicture), "/pics/new.jpg");
    EXPECT_EQ(catalogued.Column(kColumnIndex), "3");
}

}  // namespace
}  // namespace trovela
