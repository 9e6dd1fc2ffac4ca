#include "library/song_info.h"

#include <gtest/gtest.h>

#include <string>

#include "library/id3v1.h"
#include "library/title_readers.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

using test::Bytes;
using test::KarFile;
using test::ScratchDir;
using test::SongFile;

TitleArtist KarTitles(const Bytes& bytes) {
    MemorySource source(bytes);
    return ReadKarTitles(source);
}

TEST(ReadKarTitles, TakesTitleAndArtistFromTheFirstTwoTitleEvents) {
    TitleArtist t = KarTitles(KarFile("My Song", "Me"));
    EXPECT_EQ(t.title, "My Song");
    EXPECT_EQ(t.artist, "Me");
}

TEST(ReadKarTitles, LeavesTheArtistEmptyWhenTheNextEventIsNoTitle) {
    // After "@TMy Song" comes "@LENGL": a language line, not an artist.
    TitleArtist t = KarTitles(KarFile("My Song", ""));
    EXPECT_EQ(t.title, "My Song");
    EXPECT_EQ(t.artist, "");
}

TEST(ReadKarTitles, ReadsATitleThatStraddlesA512ByteBlockWhole) {
    // Filler events put "@T" a few bytes before the end of the first block, so its text runs
    // into the next one; the text is re-read from its start.
    for (std::size_t padding = 400; padding < 520; ++padding) {
        Bytes file = KarFile("A Title Across Blocks", "Singer", padding);
        TitleArtist t = KarTitles(file);
        EXPECT_EQ(t.title, "A Title Across Blocks") << padding;
        EXPECT_EQ(t.artist, "Singer") << padding;
    }
}

TEST(ReadKarTitles, IgnoresDoubledAtSignsAndFindsNothingWithoutTitleEvents) {
    Bytes escaped = SongFile({{0x01, "mail@@T.example"}, {0x01, "@TReal"}});
    EXPECT_EQ(KarTitles(escaped).title, "Real");
    Bytes plain = SongFile({{0x03, "Track name"}, {0x01, "@Lfrench"}});
    TitleArtist t = KarTitles(plain);
    EXPECT_EQ(t.title, "");
    EXPECT_EQ(t.artist, "");
    EXPECT_EQ(KarTitles(Bytes{}).title, "");
    EXPECT_EQ(KarTitles(Bytes{'@'}).title, "");             // an "@" at the very end
    EXPECT_EQ(KarTitles(Bytes{0x05, '@', 'T'}).title, "");  // length beyond the file
}

TEST(ReadKarTitles, GivesUpAfter501SearchSteps) {
    // Each block holds no "@", so each step covers one block: a title in block 600 is
    // never reached, one in block 100 is.
    auto fileWithTitleAt = [](std::size_t block) {
        Bytes bytes(block * 512, 'x');
        Bytes event = {0x06, '@', 'T', 'F', 'a', 'r', '!'};
        bytes.insert(bytes.end(), event.begin(), event.end());
        return bytes;
    };
    EXPECT_EQ(KarTitles(fileWithTitleAt(100)).title, "Far!");
    EXPECT_EQ(KarTitles(fileWithTitleAt(600)).title, "");
}

TEST(ReadMidiTitles, TakesTheFirstTwoTextEventsWithTheirLimits) {
    TitleArtist t = ReadMidiTitles(SongFile({{0x03, "Song name"}, {0x02, "Copyright holder"}}));
    EXPECT_EQ(t.title, "Song name");
    EXPECT_EQ(t.artist, "Copyright holder");
    // A 250-byte first text gives a 200-byte title (a two-byte length here).
    Bytes song = SongFile({});
    Bytes track = {0x00, 0xFF, 0x03, 0x81, 0x7A};  // length 250
    Bytes text(250, 'a');
    track.insert(track.end(), text.begin(), text.end());
    Bytes file(song.begin(), song.begin() + 22);
    file.insert(file.end(), track.begin(), track.end());
    TitleArtist longOne = ReadMidiTitles(file);
    EXPECT_EQ(longOne.title, std::string(200, 'a'));
    // The artist is cut at 60 bytes.
    std::string seventy(70, 'b');
    Bytes artistFile = SongFile({{0x03, "T"}, {0x01, seventy}});
    EXPECT_EQ(ReadMidiTitles(artistFile).artist, std::string(60, 'b'));
}

TEST(ReadMidiTitles, NeverReadsTextPastThe511thByte) {
    // A text event whose text starts at byte 508 gives bytes 508, 509 and 510 only.
    Bytes cut = SongFile({}, 0);
    cut.resize(600, 0);
    cut[505] = 0xFF;
    cut[506] = 0x01;
    cut[507] = 0x20;
    for (int i = 508; i < 600; ++i) cut[static_cast<std::size_t>(i)] = 'z';
    EXPECT_EQ(ReadMidiTitles(cut).title, "zzz");
}

TEST(ReadTxkTitles, TakesTheFirstTwoLinesWithoutTheirLineEnds) {
    const Bytes twoLines = test::ToBytes("My title\r\nMy artist\r\n\\Ly\r\n");
    TitleArtist t = ReadTxkTitles(twoLines);
    EXPECT_EQ(t.title, "My title");
    EXPECT_EQ(t.artist, "My artist");
    TitleArtist one = ReadTxkTitles(test::ToBytes("Only line"));
    EXPECT_EQ(one.title, "Only line");
    EXPECT_EQ(one.artist, "");
    // A line longer than 510 bytes goes on as the "second line".
    TitleArtist longLine = ReadTxkTitles(test::ToBytes(std::string(600, 'x') + "\n"));
    EXPECT_EQ(longLine.title.size(), 510u);
    EXPECT_EQ(longLine.artist, std::string(90, 'x'));
}

class SongInfoFiles : public ::testing::Test {
  protected:
    ScratchDir dir_;
    std::string Put(const std::string& name, const Bytes& bytes) {
        test::WriteFile(dir_ / name, bytes);
        return (dir_ / name).string();
    }
};

TEST_F(SongInfoFiles, ReadsEachKindAndPutsADashForNothingFound) {
    std::string kar = Put("a.kar", KarFile("Kar Title", "Kar Artist"));
    std::string mid = Put("b.mid", SongFile({{0x03, "Midi Title"}}));
    std::string txk = Put("c.txk", test::ToBytes("Line\rone\nLine two\n"));
    Put("c.mid", Bytes(321, 0));
    Id3v1Tag tag;
    tag.Title = "Mp3 Title";
    std::string mp3 = Put("d.mp3", Bytes(1000, 0));
    WriteId3v1File(tag, mp3);
    std::string untagged = Put("e.mp3", Bytes(50, 0));

    SongInfo info = ReadSongInfo(TKItem::FromPath(kar));
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.title, "Kar Title");
    EXPECT_EQ(info.artist, "Kar Artist");
    EXPECT_EQ(info.size, static_cast<std::int32_t>(test::ReadBytes(kar).size()));

    info = ReadSongInfo(TKItem::FromPath(mid));
    EXPECT_EQ(info.title, "Midi Title");
    EXPECT_EQ(info.artist, "-");

    // A carriage return inside a line becomes a space; the size is the MIDI companion's.
    info = ReadSongInfo(TKItem::FromPath(txk));
    EXPECT_EQ(info.title, "Line one");
    EXPECT_EQ(info.artist, "Line two");
    EXPECT_EQ(info.size, 321);

    info = ReadSongInfo(TKItem::FromPath(mp3));
    EXPECT_EQ(info.title, "Mp3 Title");
    EXPECT_EQ(info.artist, "-");
    info = ReadSongInfo(TKItem::FromPath(untagged));
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.title, "-");
    EXPECT_EQ(info.artist, "-");
}

TEST_F(SongInfoFiles, ReadsTitlesAcrossTheFileReadersWindows) {
    // The file reader keeps 4 KiB windows: titles near and across their edges read whole.
    for (std::size_t padding = 3950; padding < 4120; padding += 3) {
        std::string path = Put("w.kar", KarFile("Across the window", "Edge", padding));
        SongInfo info = ReadSongInfo(TKItem::FromPath(path));
        EXPECT_EQ(info.title, "Across the window") << padding;
        EXPECT_EQ(info.artist, "Edge") << padding;
    }
}

TEST_F(SongInfoFiles, FailsOnlyWhenTheFileCannotBeOpened) {
    SongInfo missing = ReadSongInfo(TKItem::FromPath((dir_ / "gone.kar").string()));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.title, "");
    EXPECT_EQ(missing.artist, "");
    // Video kinds are never opened: a missing video still reads as "-".
    SongInfo video = ReadSongInfo(TKItem::FromPath((dir_ / "gone.avi").string()));
    EXPECT_TRUE(video.ok);
    EXPECT_EQ(video.title, "-");
}

TEST_F(SongInfoFiles, ReadsArchiveMembersWithoutExtractingThem) {
    Id3v1Tag tag;
    tag.Title = "Zipped Mp3";
    tag.Artist = "Zipper";
    auto encoded = EncodeId3v1(tag);
    Bytes mp3(5000, 0x11);
    mp3.insert(mp3.end(), encoded.begin(), encoded.end());
    test::MakeZip(dir_ / "songs.zip", {{"sub/one.kar", KarFile("Zipped Kar", "Zip Artist")},
                                          {"two.mp3", mp3},
                                          {"three.txk", test::ToBytes("T3\nA3\n")}});
    TKItem member(skArchive);
    member.Path = (dir_ / "songs.zip").string();
    member.MemberKind = skKar;
    member.MemberName = "sub\\one.kar";
    SongInfo info = ReadSongInfo(member);
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.title, "Zipped Kar");
    EXPECT_EQ(info.artist, "Zip Artist");
    member.MemberKind = skMp3;
    member.MemberName = "two.mp3";
    info = ReadSongInfo(member);
    EXPECT_EQ(info.title, "Zipped Mp3");
    EXPECT_EQ(info.size, 5128);
    member.MemberKind = skTxk;
    member.MemberName = "three.txk";
    info = ReadSongInfo(member);
    EXPECT_EQ(info.title, "T3");
    EXPECT_EQ(info.artist, "A3");
    member.MemberName = "missing.kar";
    member.MemberKind = skKar;
    EXPECT_FALSE(ReadSongInfo(member).ok);
}

}  // namespace
}  // namespace trovela
