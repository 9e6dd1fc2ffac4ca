/*
 * Tests how a CD+G graphics file is paired with its sound, in both directions. The first two tests
 * hand lists of names to the matching functions, which need no files. The fixture's tests then
 * apply the same matching to a real folder and to the members of a zip archive, and finally
 * through TKItem rows, whose kind decides where to look. A failed search is reported in the
 * result, with found unset and, where checked, a problem text.
 */
#include "library/cdg_partner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/zip_archive.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

TEST(Mp3PartnerAmong, TakesTheSameNameWithAnMp3ExtensionPreferringTheExactSpelling) {
    // An empty partner means that no name in the list may be taken. Where two spellings compete,
    // the better one stands after a weaker one, so code that took the first match would fail.
    const struct {
        const char* cdg;
        std::vector<std::string> names;
        const char* partner;
        const char* why;
    } cases[] = {
        {"Song.cdg", {"Song.cdg", "Song.mp3"}, "Song.mp3", "the usual pair"},
        {"Song.CDG", {"Song.MP3", "Other.mp3"}, "Song.MP3", "the extension in any case"},
        {"Song.cdg", {"song.mp3", "Song.Mp3"}, "Song.Mp3", "the name as written beats its case"},
        {"Song.cdg", {"SONG.MP3", "song.mp3"}, "song.mp3", "then \".mp3\" as written"},
        {"Song.cdg", {"SONG.MP3"}, "SONG.MP3", "a name differing in case only is still taken"},
        {"Song.cdg", {"Song.wav", "Song.mp3.txt", "Song 2.mp3", "Son.mp3", "Song 2.ogg"}, "",
         "no other extension and no other name"},
        {"Song.cdg", {"Song.ogg", "song.mp3"}, "song.mp3", "an MP3 in any spelling before an Ogg"},
        {"Song.cdg", {"SONG.ogg", "Song.OGG", "Song.wav"}, "Song.OGG", "an Ogg when no MP3"},
        {"Song.cdg", {"Song", "mp3", ".mp3"}, "", "names without the extension"},
        {"a.b.cdg", {"a.mp3", "a.b.mp3"}, "a.b.mp3", "only the last extension is replaced"},
        {"Song.cdg", {}, "", "an empty folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(Mp3PartnerAmong(c.cdg, c.names), c.partner) << c.why;
}

TEST(CdgPartnerAmong, FindsTheGraphicsWhoseSoundTheAudioFileIs) {
    // The graphics choose, and the audio file gets them only if it is their choice. With song.mp3,
    // Song.mp3 and Song.cdg present, Song.cdg takes Song.mp3, so asking for song.mp3 yields
    // nothing.
    const struct {
        const char* audio;
        std::vector<std::string> names;
        const char* graphics;
        const char* why;
    } cases[] = {
        {"Song.mp3", {"Song.mp3", "Song.cdg"}, "Song.cdg", "the usual pair"},
        {"song.mp3", {"song.mp3", "SONG.CDG"}, "SONG.CDG", "names differing in case"},
        {"Song.ogg", {"Song.ogg", "Song.cdg"}, "Song.cdg", "an Ogg pair"},
        {"song.mp3", {"song.mp3", "Song.mp3", "Song.cdg"}, "",
         "the graphics take the MP3 spelled as they are, not this one"},
        {"Song.ogg", {"Song.ogg", "Song.mp3", "Song.cdg"}, "", "the graphics take the MP3"},
        {"Song.mp3", {"Song.mp3", "Other.cdg", "Song.kar"}, "", "no graphics of that name"},
        {"Song.cdg", {"Song.cdg", "Song.mp3"}, "", "not an audio file"},
    };
    for (const auto& c : cases) EXPECT_EQ(CdgPartnerAmong(c.audio, c.names), c.graphics) << c.why;
}

class CdgPartners : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
};

TEST_F(CdgPartners, AFileFindsItsMp3InItsOwnFolderOrSaysThereIsNone) {
    test::WriteText(dir_ / "songs" / "Pair.cdg", "g");
    // Differs from Pair.cdg in case, and the result must carry this spelling, since that is the
    // name on disk.
    test::WriteText(dir_ / "songs" / "PAIR.Mp3", "m");
    test::WriteText(dir_ / "songs" / "Alone.cdg", "g");
    test::WriteText(dir_ / "Alone.mp3", "m");  // another folder does not count
    // Matches Dir.cdg by name, so a search that looked at names without checking for regular files
    // would return it.
    std::filesystem::create_directories(dir_ / "songs" / "Dir.mp3");  // nor does a folder
    test::WriteText(dir_ / "songs" / "Dir.cdg", "g");

    CdgPartner pair = Mp3PartnerOfFile((dir_ / "songs" / "Pair.cdg").string());
    EXPECT_TRUE(pair.found);
    EXPECT_EQ(pair.name, (dir_ / "songs" / "PAIR.Mp3").string());

    for (const char* alone : {"Alone.cdg", "Dir.cdg"}) {
        const std::string path = (dir_ / "songs" / alone).string();
        CdgPartner none = Mp3PartnerOfFile(path);
        EXPECT_FALSE(none.found) << alone;
        EXPECT_EQ(none.name, "");
        EXPECT_EQ(none.problem, "No MP3 beside " + path);
    }

    // A row made from a path must lead to the same answer as asking for the file directly.
    TKItem row = TKItem::FromPath((dir_ / "songs" / "Pair.cdg").string());
    EXPECT_EQ(Mp3PartnerOf(row).name, pair.name);
    TKItem mp3 = TKItem::FromPath((dir_ / "songs" / "PAIR.Mp3").string());
    EXPECT_FALSE(Mp3PartnerOf(mp3).found);
    // An MP3 row is refused for its kind, with a different text from that of a search that found
    // nothing.
    EXPECT_NE(Mp3PartnerOf(mp3).problem.find("is no CD+G song"), std::string::npos);
    EXPECT_EQ(CdgPartnerOf(mp3).name, (dir_ / "songs" / "Pair.cdg").string());
    // Alone.cdg does exist, but in "songs", one level below this MP3: the own-folder rule holds in
    // this direction too.
    EXPECT_FALSE(CdgPartnerOf(TKItem::FromPath((dir_ / "Alone.mp3").string())).found);
    EXPECT_FALSE(CdgPartnerOf(row).found) << "a .cdg row has no graphics partner";
}

TEST_F(CdgPartners, AnArchiveMemberFindsItsMp3InTheSameFolderOfTheArchive) {
    const std::string zip = (dir_ / "set.zip").string();
    // The archive stores its names with "/", while members are asked for and returned with "\\",
    // as the table below shows.
    test::MakeZip(zip, {{"disc/Track 1.cdg", {1}},
                        {"disc/track 1.MP3", {2}},
                        {"Track 2.cdg", {3}},
                        {"Track 2.mp3", {4}},
                        {"Track 3.cdg", {5}},
                        {"disc/Track 3.mp3", {6}},  // a sub-folder does not count
                        {"Track 4.cdg", {7}},
                        {"other/Track 4.mp3", {8}}});
    ZipArchive archive = ZipArchive::Open(zip);
    const struct {
        const char* member;
        const char* partner;
    } cases[] = {
        {"disc\\Track 1.cdg", "disc\\track 1.MP3"},
        {"Track 2.cdg", "Track 2.mp3"},
        {"Track 3.cdg", ""},
        {"Track 4.cdg", ""},
    };
    for (const auto& c : cases) {
        CdgPartner partner = Mp3PartnerOfMember(archive, c.member);
        // Tests whether the expected name is non-empty, so "" in the table stands for "not found".
        EXPECT_EQ(partner.found, *c.partner != '\0') << c.member;
        EXPECT_EQ(partner.name, c.partner) << c.member;
        if (!partner.found) {
            EXPECT_EQ(partner.problem, "No MP3 beside " + zip + " (" + c.member + ")");
        }
    }

    // For a song inside an archive, Path names the zip file, and MemberKind and MemberName say
    // which song in it is meant.
    TKItem row(skArchive);
    row.Path = zip;
    row.MemberKind = skCdg;
    row.MemberName = "disc\\Track 1.cdg";
    EXPECT_EQ(Mp3PartnerOf(row).name, "disc\\track 1.MP3");
    // The other way round, from the sound's member to its graphics.
    TKItem sound = row;
    // Works on a copy, because row is used again below with another path.
    sound.MemberKind = skMp3;
    sound.MemberName = "disc\\track 1.MP3";
    EXPECT_EQ(CdgPartnerOf(sound).name, "disc\\Track 1.cdg");
    // The only graphics called Track 3 lie at the top of the archive, not in "disc".
    sound.MemberName = "disc\\Track 3.mp3";
    EXPECT_FALSE(CdgPartnerOf(sound).found);
    row.Path = (dir_ / "missing.zip").string();
    CdgPartner unreadable = Mp3PartnerOf(row);
    EXPECT_FALSE(unreadable.found);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(unreadable.problem.rfind("No MP3 beside " + row.Path, 0), 0u) << unreadable.problem;
}

}  // namespace
}  // namespace trovela
