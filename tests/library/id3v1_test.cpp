/*
 * Checks how a 128-byte ID3v1 block is decoded into an Id3v1Tag and encoded back, how genre
 * numbers become names, and how a tag is added to a file or replaced in it. The decoding tests
 * with a valid tag lay out their bytes by offset through TagBytes, so the reader is judged without
 * help from the encoder. The file tests go one level up: they write, read back and compare sizes
 * in a scratch folder.
 */
#include "library/id3v1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library_fixtures.h"
#include "platform/exception.h"

namespace trovela {
namespace {

using test::Bytes;

// Starts from 128 spaces, so a field not given here reads as space padding. The title takes
// offsets 3 to 32, the comment 97 to 126 and the genre byte 127; artist, album and year between
// them stay blank. Each copy stops at 30 bytes so that a long text can't run into the next field.
Bytes TagBytes(const std::string& title, std::uint8_t genre, const std::string& comment30) {
    Bytes b(128, ' ');
    std::memcpy(b.data(), "TAG", 3);
    std::memcpy(b.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
    std::memcpy(b.data() + 97, comment30.data(), std::min<std::size_t>(comment30.size(), 30));
    b[127] = genre;
    return b;
}

TEST(ReadId3v1, DropsThePaddingSpacesOfEachField) {
    Bytes b = TagBytes("Abc", 13, "");
    Id3v1Tag tag;
    ASSERT_TRUE(ReadId3v1(tag, b));
    EXPECT_EQ(tag.Title, "Abc");
    EXPECT_EQ(tag.Artist, "");
    EXPECT_EQ(tag.Genre, 13);
    EXPECT_EQ(tag.GenreName, "Pop");
    // Byte 125 is a space, not zero, so the space in byte 126 is comment padding and not track 32.
    EXPECT_EQ(tag.Track, 0);
    // Fields padded with NUL bytes (as most writers do) read the same.
    Bytes nul = b;
    // "Abc" ends at offset 5, so the 27 bytes from 6 to 32 are the rest of the title field.
    std::memset(nul.data() + 6, 0, 27);
    Id3v1Tag nulTag;
    ASSERT_TRUE(ReadId3v1(nulTag, nul));
    EXPECT_EQ(nulTag.Title, "Abc");
}

TEST(ReadId3v1, LeavesTheTagAloneWhenTheBytesAreNoTag) {
    Id3v1Tag tag;
    tag.Title = "kept";
    Bytes noTag(128, 'x');
    EXPECT_FALSE(ReadId3v1(tag, noTag));
    EXPECT_EQ(tag.Title, "kept");
    EXPECT_EQ(tag.Genre, -1);
    EXPECT_FALSE(ReadId3v1(tag, Bytes{'T', 'A', 'G'}));  // too short to hold a tag
}

TEST(ReadId3v1, ReadsTheTrackNumberOfAVersion11Tag) {
    Bytes b = TagBytes("T", 0, "");
    // The text fills offsets 97 to 111 and zeros follow up to 124. The zero in byte 125 is what
    // marks byte 126 as a track number.
    std::memcpy(b.data() + 97, "A short comment", 15);
    std::memset(b.data() + 112, 0, 13);
    b[125] = 0;
    b[126] = 7;
    Id3v1Tag tag;
    ASSERT_TRUE(ReadId3v1(tag, b));
    EXPECT_EQ(tag.Comment, "A short comment");
    EXPECT_EQ(tag.Track, 7);
    // Written back, the track number stays.
    auto again = EncodeId3v1(tag);
    EXPECT_EQ(again[125], 0);
    EXPECT_EQ(again[126], 7);
    // Without the zero byte, the 30 bytes are all comment.
    Bytes v10 = TagBytes("T", 0, std::string(30, 'c'));
    Id3v1Tag plain;
    ASSERT_TRUE(ReadId3v1(plain, v10));
    EXPECT_EQ(plain.Comment, std::string(30, 'c'));
    EXPECT_EQ(plain.Track, 0);
}

TEST(Id3v1Genres, MapHighNumbersToUnknownAndWriteThemAsZero) {
    Bytes b = TagBytes("T", 200, "");
    Id3v1Tag tag;
    ASSERT_TRUE(ReadId3v1(tag, b));
    // Numbers past the table are clamped to 144 on reading, and 144 is written as 0. A genre byte
    // of 200 therefore doesn't survive a round trip, while -1 has a byte of its own, 0xFF.
    EXPECT_EQ(tag.Genre, 144);
    EXPECT_EQ(tag.GenreName, "Unknown");
    EXPECT_EQ(EncodeId3v1(tag)[127], 0);
    Id3v1Tag fresh;
    EXPECT_EQ(EncodeId3v1(fresh)[127], 0xFF);  // no genre (-1)
}

TEST(Id3v1Genres, CarryTheProgramsOwnNamesFrom84On) {
    const struct {
        int number;
        const char* name;
    } cases[] = {
        {0, "Blues"},
        {1, "Classic Rock"},
        {40, "AlternRock"},
        {62, "Pop/Funk"},
        {64, "Native American"},
        {67, "Psychadelic"},
        {79, "Hard Rock"},
        {80, "Folk"},
        {81, "Folk/Rock"},
        {82, "National Folk"},
        {83, "Swing"},
        {84, "Bebob"},
        {85, "Latin"},
        {93, "Symphony Rock"},
        {117, "Rhytmic Soul"},
        {122, "Acapella"},
        {139, "Comtemporary Christian"},
        {140, "Christian Rock"},
        {141, "Merengue"},
        {142, "Salsa"},
        {143, "Trash Metal"},
        {144, "Unknown"},
        {-1, "Unknown"},
        {255, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(GenreName(c.number), c.name) << c.number;
    for (int n = 0; n < kGenreCount; ++n) EXPECT_FALSE(GenreName(n).empty()) << n;
}

TEST(EncodeId3v1, PadsWithSpacesAndCutsTextsToTheirFields) {
    Id3v1Tag tag;
    tag.Title = "Abc";
    tag.Artist = std::string(40, 'a');
    tag.Year = "19999";
    tag.Genre = 17;
    auto b = EncodeId3v1(tag);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "TAG");
    EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 33), "Abc" + std::string(27, ' '));
    EXPECT_EQ(std::string(b.begin() + 33, b.begin() + 63), std::string(30, 'a'));
    EXPECT_EQ(std::string(b.begin() + 93, b.begin() + 97), "1999");
    EXPECT_EQ(b[127], 17);
}

class Id3v1Files : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
};

TEST_F(Id3v1Files, AppendsATagOnceAndOverwritesItAfterwards) {
    std::string path = (dir_ / "song.mp3").string();
    Bytes audio(1000, 0x42);
    test::WriteFile(path, audio);
    Id3v1Tag none;
    EXPECT_FALSE(ReadId3v1File(none, path));
    Id3v1Tag tag;
    tag.Title = "First";
    WriteId3v1File(tag, path);
    // 1000 audio bytes plus a 128-byte tag. The second write must find that tag and give 1128
    // again, not 1256.
    EXPECT_EQ(test::ReadBytes(path).size(), 1128u);
    tag.Title = "Second";
    tag.Track = 3;
    WriteId3v1File(tag, path);
    Bytes after = test::ReadBytes(path);
    ASSERT_EQ(after.size(), 1128u);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));  // the audio is intact
    Id3v1Tag read;
    ASSERT_TRUE(ReadId3v1File(read, path));
    EXPECT_EQ(read.Title, "Second");
    EXPECT_EQ(read.Track, 3);
}

TEST_F(Id3v1Files, ReportsFilesThatCannotBeOpened) {
    Id3v1Tag tag;
    EXPECT_THROW(ReadId3v1File(tag, (dir_ / "missing.mp3").string()), EFOpenError);
    // Writing must open an existing file and not create one, which the last check confirms.
    EXPECT_THROW(WriteId3v1File(tag, (dir_ / "missing.mp3").string()), EFOpenError);
    EXPECT_THROW(WriteId3v1File(tag, dir_.path().string()), EFOpenError);  // a folder
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.mp3"));
}

}  // namespace
}  // namespace trovela
