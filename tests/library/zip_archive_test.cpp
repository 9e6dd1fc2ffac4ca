/*
 * Exercises zip archives end to end: reading and rewriting their comments, matching comment blocks
 * to members, and unpacking members to disk. The tests build real archives in a scratch folder and
 * compare what comes back byte for byte. The extraction tests take one entry through InfoPath or
 * PlayPath, which unpack beneath ExtractionFolder(), and then through CleanExtracted or
 * StoreBackInArchive, which delete the unpacked files. That folder belongs to the process and not
 * to a test, so a test that unpacks something has to remove it again. Its removal at exit can only
 * be seen from outside, hence the forked child in the last test.
 */
#include "library/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "library/extraction.h"
#include "library/zip_comment.h"
#include "library/zip_member_names.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

using test::Bytes;
using test::ToBytes;

// A hit uses up its block in `lines`, so the vector passed in changes and the same query fails the
// second time.
TEST(FindMemberInfo, TakesTitleAndArtistOfTheBlockAndUsesEachBlockOnce) {
    std::vector<std::string> lines = SplitLines("BFIL A.KAR\r\nTitle A\r\nEFIL");
    std::string title, artist;
    ASSERT_TRUE(FindMemberInfo("A.KAR", lines, title, artist));
    EXPECT_EQ(title, "Title A");
    EXPECT_EQ(artist, "");  // "EFIL" closes the block: no artist
    EXPECT_FALSE(FindMemberInfo("A.KAR", lines, title, artist));
}

TEST(FindMemberInfo, ComparesWithoutCaseAndPrefersTheBlockNamingTheMemberExactly) {
    // The first block has a backslash and the second a slash, while both queries use backslashes:
    // the two separators have to compare as equal, as do upper and lower case.
    std::vector<std::string> lines =
        SplitLines("bfil sub\\BA.kar\nBa title\nBa artist\nBFIL sub/a.kar\nA title\nA artist\n");
    std::string title, artist;
    // "sub\a.kar" is contained in "sub\ba.kar" too; the exact block wins.
    ASSERT_TRUE(FindMemberInfo("SUB\\A.KAR", lines, title, artist));
    EXPECT_EQ(title, "A title");
    EXPECT_EQ(artist, "A artist");
    // The first lookup used up only the second block, so the earlier one is still there to be
    // found.
    ASSERT_TRUE(FindMemberInfo("sub\\ba.kar", lines, title, artist));
    EXPECT_EQ(title, "Ba title");
    EXPECT_EQ(artist, "Ba artist");
    // A block that only contains the name is still found when no exact one exists.
    std::vector<std::string> loose = SplitLines("BFIL: songs/X.MID (1999)\nX\nY");
    // The header line may hold more than the name: here a colon after BFIL and a year behind the
    // member.
    ASSERT_TRUE(FindMemberInfo("songs\\x.mid", loose, title, artist));
    EXPECT_EQ(title, "X");
    EXPECT_EQ(artist, "Y");
}

// A block with nothing under its header still counts as found. A.KAR is followed at once by the
// next BFIL line, so its title stays empty and "B title" is not taken for it.
TEST(FindMemberInfo, StopsAtTheNextBlockWhenTitleOrArtistIsMissing) {
    std::vector<std::string> lines = SplitLines("BFIL A.KAR\nBFIL B.KAR\nB title\nBFIL C.KAR");
    std::string title, artist;
    ASSERT_TRUE(FindMemberInfo("A.KAR", lines, title, artist));
    EXPECT_EQ(title, "");
    ASSERT_TRUE(FindMemberInfo("B.KAR", lines, title, artist));
    EXPECT_EQ(title, "B title");
    EXPECT_EQ(artist, "");
    // The C.KAR block is still unused at this point, yet an empty name must not match it, although
    // an empty string is contained in every header.
    EXPECT_FALSE(FindMemberInfo("", lines, title, artist));
}

class ZipFiles : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    // Writes the entries to a new archive in the scratch folder and returns its path as a string,
    // the form the library calls take.
    std::string Zip(const std::string& name, const std::vector<test::ZipEntry>& entries) {
        test::MakeZip(dir_ / name, entries);
        return (dir_ / name).string();
    }
};

TEST_F(ZipFiles, ListsNamesAndSizesAndReadsTheComment) {
    std::string path = Zip("a.zip", {{"one.kar", Bytes(100, 1)}, {"dir/two.mid", Bytes(7, 2)}});
    // The comment is set as raw bytes, past the library's own writer, which would turn 0xE9 into
    // UTF-8.
    test::SetRawComment(path, "BFIL ONE.KAR\r\nCaf\xE9\r\nS\xE9");
    ZipArchive archive = ZipArchive::Open(path);
    ASSERT_EQ(archive.Members().size(), 2u);
    EXPECT_EQ(archive.Members()[0].name, "one.kar");
    EXPECT_EQ(archive.Members()[0].size, 100u);
    EXPECT_EQ(archive.Members()[1].name, "dir/two.mid");
    // The comment's bytes come as they are (Windows-1252 here), never guessed at.
    EXPECT_EQ(archive.Comment(), "BFIL ONE.KAR\r\nCaf\xE9\r\nS\xE9");
    auto lines = ReadZipComment(path);
    ASSERT_TRUE(lines);
    // Two CRLF pairs separate three lines, and the last line needs no line break of its own.
    EXPECT_EQ(lines->size(), 3u);
    // ReadZipComment reports a missing file and a file that is no zip alike, by an empty result,
    // whereas ZipArchive::Open throws for the latter.
    EXPECT_FALSE(ReadZipComment((dir_ / "none.zip").string()));
    test::WriteText(dir_ / "fake.zip", "not a zip archive");
    EXPECT_FALSE(ReadZipComment((dir_ / "fake.zip").string()));
    EXPECT_THROW(ZipArchive::Open((dir_ / "fake.zip").string()), EZipError);
}

TEST_F(ZipFiles, WritesTheCommentInPlaceOfTheOldOneAndKeepsTheMembers) {
    std::string path = Zip("a.zip", {{"one.kar", Bytes(100, 1)}});
    ::chmod(path.c_str(), 0640);
    // Windows-1252 text is stored as UTF-8, the only form zip comments may take.
    WriteZipComment(path, "BFIL ONE.KAR\r\nCaf\xE9\r\nMe");
    // 0xE9 becomes the two bytes C3 A9, so the stored comment is one byte longer than the text
    // passed in.
    EXPECT_EQ(test::ZipComment(path), "BFIL ONE.KAR\r\nCaf\xC3\xA9\r\nMe");
    // The second comment is shorter than the stored one, 17 bytes against 23, so any rest of the
    // old text would show up in the comparison.
    WriteZipComment(path, "BFIL ONE.KAR\r\nNew");
    EXPECT_EQ(test::ZipComment(path), "BFIL ONE.KAR\r\nNew");
    ZipArchive archive = ZipArchive::Open(path);
    ASSERT_EQ(archive.Members().size(), 1u);
    // The member has 100 bytes and 1000 is passed: the result has the member's real length and is
    // not padded.
    EXPECT_EQ(archive.ReadMember(0, 1000), Bytes(100, 1));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced archive keeps its permissions
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir_.path())) {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ZipFiles, AFailedCommentWriteLeavesTheArchiveWhole) {
    std::string path = Zip("a.zip", {{"one.kar", Bytes(100, 1)}});
    Bytes before = test::ReadBytes(path);
    // A zip archive stores its comment length in 16 bits, so 65535 bytes is the limit and 70000
    // cannot be written.
    EXPECT_THROW(WriteZipComment(path, std::string(70000, 'x')), EZipError);  // too long
    EXPECT_EQ(test::ReadBytes(path), before);
    test::WriteText(dir_ / "fake.zip", "not a zip archive");
    EXPECT_THROW(WriteZipComment((dir_ / "fake.zip").string(), "x"), EZipError);
    EXPECT_EQ(test::ReadText(dir_ / "fake.zip"), "not a zip archive");
    EXPECT_THROW(WriteZipComment((dir_ / "missing.zip").string(), "x"), EZipError);
    // A failed write to a missing archive must not create one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.zip"));
}

// The block follows the order of `names`, not that of the rows: b.kar comes first although its row
// is second. c.txt has no row and gets no lines, and the b.kar row of /other.zip is ignored
// because its archive path differs.
TEST_F(ZipFiles, BuildsABlockFromTheRowsOfTheArchivesMembers) {
    std::string path = Zip("a.zip", {{"b.kar", {}}, {"sub/a.kar", {}}, {"c.txt", {}}});
    // Makes a list row for an archive member, with the title in column 1 and the artist in column
    // 2, where the block's two text lines come from.
    auto member = [&](const std::string& archive, const std::string& name,
                      const std::string& title) {
        SongRow row;
        row.entry = TKItem(skArchive);
        row.entry.Path = archive;
        row.entry.MemberName = name;
        row.columns = {"1", title, "Artist " + title};
        return row;
    };
    std::vector<SongRow> rows = {member(path, "sub\\a.kar", "A"), member(path, "b.kar", "B"),
                                 member("/other.zip", "b.kar", "Other")};
    std::vector<std::string> names = {"b.kar", "sub/a.kar", "c.txt"};
    std::vector<std::string> block = BuildInfoBlock(path, names, rows);
    std::vector<std::string> expected = {"BFIL b.kar",      "B", "Artist B",
                                         "BFIL sub\\a.kar", "A", "Artist A"};
    EXPECT_EQ(block, expected);
    // JoinLines puts CRLF between lines only; none follows the last.
    EXPECT_EQ(JoinLines(block), "BFIL b.kar\r\nB\r\nArtist B\r\nBFIL sub\\a.kar\r\nA\r\nArtist A");
}

// Both slash kinds separate folders, and the path is followed step by step: "a/../../up.kar"
// enters a, returns to the start and then climbs one above it, so it is refused. A name that ends
// in a separator names no file and is refused too.
TEST(MemberNames, RefuseAbsoluteNamesAndNamesThatClimbOut) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"song.kar", true},
        {"sub\\song.kar", true},
        {"sub/dir/song.kar", true},
        {"..song.kar", true},  // dots inside a name are fine
        {"/etc/passwd.kar", false},
        {"\\abs.kar", false},
        {"../up.kar", false},
        {"a/../../up.kar", false},
        {"a\\..\\..\\up.kar", false},
        {"C:\\x.kar", false},
        {"", false},
        {"dir/", false},
        {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << c.name;
}

class Extraction : public ZipFiles {
  protected:
    // Builds the entry only; whether the archive holds such a member shows when the entry is
    // resolved.
    TKItem Member(const std::string& archive, const std::string& name, std::uint8_t kind) {
        TKItem item(skArchive);
        item.Path = archive;
        item.MemberName = name;
        item.MemberKind = kind;
        return item;
    }
};

TEST_F(Extraction, ExtractsIntoAPrivateFolderAndCleansUp) {
    std::string path = Zip("a.zip", {{"sub/one.kar", Bytes(10, 7)}, {"sub/one.KOK", Bytes(3, 9)}});
    TKItem item = Member(path, "sub\\one.kar", skKar);
    // One call unpacks two files: the song asked for and the .KOK member of the same base name.
    ResolvedFile file = PlayPath(item);
    EXPECT_TRUE(file.errors.empty());
    EXPECT_EQ(file.path, ExtractionFolder() + "/sub/one.kar");
    EXPECT_EQ(test::ReadBytes(file.path), Bytes(10, 7));
    EXPECT_TRUE(std::filesystem::exists(ExtractionFolder() + "/sub/one.KOK"));  // lyric companion
    struct stat st {};
    ASSERT_EQ(::stat(ExtractionFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.path.c_str(), &st), 0);
    // 0077 covers the group and other bits, all of which must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u);  // nobody else reads the extracted song
    CleanExtracted(item);
    EXPECT_FALSE(std::filesystem::exists(file.path));
    EXPECT_FALSE(std::filesystem::exists(ExtractionFolder() + "/sub/one.KOK"));
}

TEST_F(Extraction, RefusesHostileMemberNamesWithAClearError) {
    std::string path = Zip("evil.zip", {{"../escaped.kar", Bytes(5, 1)},
                                        {"/tmp/absolute.kar", Bytes(5, 2)},
                                        {"a/../../up.kar", Bytes(5, 3)}});
    // Each name is present in the archive under the same path, so the refusal comes from the name
    // itself and not from a failed search.
    for (const char* name : {"..\\escaped.kar", "/tmp/absolute.kar", "a\\..\\..\\up.kar"}) {
        TKItem item = Member(path, name, skKar);
        ResolvedFile file = InfoPath(item);
        ASSERT_EQ(file.errors.size(), 1u) << name;
        EXPECT_NE(file.errors[0].find("Zip error in " + path + "  File "), std::string::npos);
        EXPECT_NE(file.errors[0].find("leaves the extraction folder"), std::string::npos)
            << file.errors[0];
        EXPECT_EQ(file.path, "") << name;
    }
    // "../escaped.kar" would land one level above the extraction folder, so that is where to look
    // for it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ExtractionFolder()).parent_path() /
                                         "escaped.kar"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.kar.XXXXXX"));
}

// InfoPath yields the text file itself, while PlayPath yields the .mid member of the same base
// name. The unpacked companion carries the extension as asked for, so its path ends in ".MID"
// although the member is "song.mid".
TEST_F(Extraction, PlaysATextKaraokeMemberThroughItsMidiCompanion) {
    std::string path = Zip("t.zip", {{"song.txk", ToBytes("T\nA\n")}, {"song.mid", Bytes(20, 5)}});
    TKItem item = Member(path, "song.txk", skTxk);
    ResolvedFile info = InfoPath(item);
    EXPECT_EQ(info.path, ExtractionFolder() + "/song.txk");
    ResolvedFile play = PlayPath(item);
    EXPECT_TRUE(play.errors.empty());
    // The companion is asked for as "MID" and found without regard to case.
    EXPECT_EQ(play.path, ExtractionFolder() + "/song.MID");
    EXPECT_EQ(test::ReadBytes(play.path), Bytes(20, 5));
    // Cleaning the one entry removes both the text file and its companion.
    CleanExtracted(item);
    EXPECT_FALSE(std::filesystem::exists(play.path));
    EXPECT_FALSE(std::filesystem::exists(info.path));
    // Without its companion the text file plays nothing, and says why.
    std::string lonely = Zip("l.zip", {{"song.txk", ToBytes("T\n")}});
    TKItem alone = Member(lonely, "song.txk", skTxk);
    ResolvedFile missing = PlayPath(alone);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(missing.errors[0].find("song.MID"), std::string::npos);
    CleanExtracted(alone);
}

TEST_F(Extraction, FindsAMemberUnderItsDosNameAndTakesThatName) {
    // The archive holds the name in the DOS character set (0x82, e-acute); the entry has it
    // in the Windows one... and the other way round: an entry written from a DOS listing.
    std::string path = Zip("dos.zip", {{"caf\xE9.kar", Bytes(4, 4)}});
    TKItem item = Member(path, "caf\x82.kar", skKar);
    ResolvedFile file = InfoPath(item);
    EXPECT_TRUE(file.errors.empty());
    // InfoPath corrects the entry it is given: 0x82 is replaced by the 0xE9 of the archive, so
    // later calls such as CleanExtracted work with the member's real name.
    EXPECT_EQ(item.MemberName, "caf\xE9.kar");
    EXPECT_EQ(file.path, ExtractionFolder() + "/caf\xE9.kar");
    CleanExtracted(item);
    TKItem missing = Member(path, "other.kar", skKar);
    ResolvedFile none = InfoPath(missing);
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_NE(none.errors[0].find("no such member"), std::string::npos);
}

TEST_F(Extraction, StoresAnEditedMemberBackIntoItsArchive) {
    std::string path = Zip("e.zip", {{"sub/one.kar", Bytes(10, 7)}, {"other.mid", Bytes(3, 3)}});
    TKItem item = Member(path, "sub\\one.kar", skKar);
    ResolvedFile file = PlayPath(item);
    ASSERT_TRUE(file.errors.empty());
    // The new content differs in length and value (12 bytes of 8 instead of 10 of 7), so the old
    // member cannot pass for it.
    test::WriteFile(file.path, Bytes(12, 8));  // the lyrics editor saved it
    // The result is a list of errors; empty means that the member was stored.
    EXPECT_TRUE(StoreBackInArchive(item).empty());
    EXPECT_FALSE(std::filesystem::exists(file.path));
    ZipArchive archive = ZipArchive::Open(path);
    // Still two members: the edited one replaces the old one and is not added beside it.
    ASSERT_EQ(archive.Members().size(), 2u);
    // Looked up by name, since the member's position after the rewrite is not part of the check.
    auto index = archive.Locate("sub/one.kar");
    ASSERT_TRUE(index);
    EXPECT_EQ(archive.ReadMember(*index, 100), Bytes(12, 8));
    // Nothing extracted: nothing is stored, and the archive stays as it was.
    Bytes before = test::ReadBytes(path);
    EXPECT_EQ(StoreBackInArchive(item).size(), 1u);
    EXPECT_EQ(test::ReadBytes(path), before);
}

TEST(ExtractionFolder, IsRemovedWhenTheProgramExits) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string folder = ExtractionFolder();
        // A file is left inside so that removal has to cope with a folder that is not empty.
        test::WriteText(folder + "/left-over.kar", "x");
        ssize_t written = ::write(pipeFds[1], folder.data(), folder.size());
        ::close(pipeFds[1]);
        // std::exit runs the exit handlers and static destructors; _exit would skip them and the
        // folder would stay.
        std::exit(written == static_cast<ssize_t>(folder.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string folder;
    char buffer[512];
    ssize_t n;
    // read returns 0 only when no write end is open any more, so the parent had to close its own
    // copy first or this loop would never finish.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        folder.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    // The child must have ended before the folder is looked for, as it is removed during its exit.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // An empty path does not exist either, so the last check would pass without proving anything.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find("/trovela-"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace trovela
