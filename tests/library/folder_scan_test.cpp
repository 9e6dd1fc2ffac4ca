/*
 * Runs the folder scanner on real scratch folders and zip archives and checks the rows, archive
 * entries and problems it returns. With default options only the folder's own songs become rows;
 * tests switch on archive members, sub-folders, a fixed clock or cancelling as they need them. The
 * last number given to ScanFolder is the position of the first row, and the number shown in the
 * first column is one higher. The later tests cover looking up single names from a catalogue line,
 * and the date from which something counts as recent.
 */
#include "library/folder_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_fixtures.h"

namespace trovela {
namespace {

using test::Bytes;
using test::KarFile;
using test::ToBytes;

// Keeps the order of the rows, so one comparison checks what was listed, how often and in which
// order. The tests assert it before they index into the rows.
std::vector<std::string> Captions(const ScanResult& scan) {
    std::vector<std::string> captions;
    for (const SongRow& row : scan.rows) captions.push_back(row.caption);
    return captions;
}

class FolderScan : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    std::string Folder() const { return dir_.path().string(); }
    // Eight zero bytes are no valid song, but enough for files that are expected to be listed by
    // their extension.
    void Put(const std::string& name, const Bytes& bytes = Bytes(8, 0)) {
        test::WriteFile(dir_ / name, bytes);
    }
};

TEST_F(FolderScan, ListsSongFilesInNameOrderWithIndexPositionAndPicture) {
    Put("b song.KAR");
    Put("A song.mid");
    Put("c.mp3");
    Put("notes.txt");
    Put("clip.ogg");  // Ogg songs are listed only inside archives
    std::filesystem::create_directory(dir_ / "sub.kar");  // a folder, whatever its name
    // Starting at 5, the three songs get positions 5, 6 and 7, and the first one shows the number
    // 6.
    ScanResult scan = ScanFolder(Folder(), ScanOptions{}, 5);
    ASSERT_EQ(Captions(scan), (std::vector<std::string>{"A song", "b song", "c"}));
    EXPECT_EQ(scan.rows[0].entry.Kind, skMidi);
    EXPECT_EQ(scan.rows[0].entry.Path, (dir_ / "A song.mid").string());
    EXPECT_EQ(scan.rows[0].entry.Position, 5);
    EXPECT_EQ(scan.rows[0].columns, (std::vector<std::string>{"6"}));  // the index only
    EXPECT_EQ(scan.rows[0].picture, 1);
    EXPECT_EQ(scan.rows[1].picture, 2);
    EXPECT_EQ(scan.rows[2].entry.Position, 7);
    EXPECT_TRUE(scan.problems.empty());
}

TEST_F(FolderScan, LetsATextKaraokeFileStandForItsMidiCompanionOnly) {
    Put("a.mid");
    Put("a.txk", ToBytes("T\n"));
    Put("b.mid");  // not the companion of c.txk: it keeps its row
    Put("c.txk", ToBytes("T\n"));
    Put("d.avi");
    Put("D.TXK", ToBytes("T\n"));
    ScanResult scan = ScanFolder(Folder(), ScanOptions{}, 0);
    // "D" comes after "c", so sorting ignores case; by byte value the capital would come first.
    // d.avi gets no row of its own beside D.TXK, although their names differ in case.
    ASSERT_EQ(Captions(scan), (std::vector<std::string>{"a", "b", "c", "D"}));
    EXPECT_EQ(scan.rows[0].entry.Kind, skTxk);
    EXPECT_EQ(scan.rows[1].entry.Kind, skMidi);
    EXPECT_EQ(scan.rows[3].entry.Kind, skTxk);
}

TEST_F(FolderScan, ListsADatFileOnlyWhenItIsARiffFile) {
    Put("video.dat", ToBytes("RIFF....AVI "));
    Put("data.dat", ToBytes("some data"));
    // Shorter than the four letters "RIFF", so the check has to cope with a file that ends inside
    // the mark.
    Put("tiny.dat", ToBytes("RI"));
    ScanResult scan = ScanFolder(Folder(), ScanOptions{}, 0);
    ASSERT_EQ(Captions(scan), (std::vector<std::string>{"video"}));
    EXPECT_EQ(scan.rows[0].entry.Kind, skVideo);
}

TEST_F(FolderScan, ShowsArchivesInTheZipBrowserAndTheirMembersWhenAsked) {
    test::MakeZip(dir_ / "pack.zip", {{"z.kar", KarFile("Zt", "Za")},
                                         {"sub/a.mid", Bytes(30, 1)},
                                         {"sub/a.txk", ToBytes("T\n")},
                                         {"b.ogg", Bytes(5, 0)},
                                         {"c.dat", Bytes(5, 0)},
                                         {"readme.txt", Bytes(5, 0)}});
    test::MakeZip(dir_ / "empty.zip", {{"readme.txt", Bytes(5, 0)}});
    // Without the members option the archive is still opened: pack.zip gets an entry because it
    // holds songs, but its songs give no rows.
    ScanResult off = ScanFolder(Folder(), ScanOptions{}, 0);
    EXPECT_TRUE(off.rows.empty());
    ASSERT_EQ(off.archives.size(), 1u);  // an archive without songs gets no browser row
    EXPECT_EQ(off.archives[0].caption, "pack.zip");
    EXPECT_EQ(off.archives[0].path, (dir_ / "pack.zip").string());
    EXPECT_EQ(off.archives[0].picture, 0);

    ScanOptions options;
    options.members = true;
    ScanResult on = ScanFolder(Folder(), options, 0);
    ASSERT_EQ(on.archives.size(), 1u);
    EXPECT_EQ(on.archives[0].picture, 1);
    // Sorted member names; the MIDI member is represented by its text karaoke partner,
    // which shows the MIDI member's size; ".dat" members and other files are left out.
    ASSERT_EQ(Captions(on), (std::vector<std::string>{"b", "a", "z"}));
    // Sorting goes by the full member name, so "sub\\a.txk" stands between "b.ogg" and "z.kar"
    // although its caption is "a".
    const TKItem& txk = on.rows[1].entry;
    EXPECT_EQ(txk.Kind, skArchive);
    EXPECT_EQ(txk.MemberKind, skTxk);
    EXPECT_EQ(txk.MemberName, "sub\\a.txk");
    EXPECT_EQ(txk.Path, (dir_ / "pack.zip").string());
    // 30 is the length of sub/a.mid; the text file itself has only 2 bytes.
    EXPECT_EQ(txk.Size, 30);
    EXPECT_EQ(on.rows[1].picture, 7);
    EXPECT_EQ(on.rows[0].entry.Size, 0);  // an Ogg member takes no size
    EXPECT_EQ(on.rows[2].entry.Size, static_cast<std::int32_t>(KarFile("Zt", "Za").size()));
    // No comment: the titles are left to the background reader.
    EXPECT_EQ(on.rows[2].columns.size(), 1u);
    // With catalogueList set, the same folder yields no archive entries, even though members are
    // still asked for.
    ScanOptions catalogue = options;
    catalogue.catalogueList = true;
    EXPECT_TRUE(ScanFolder(Folder(), catalogue, 0).archives.empty());
}

TEST_F(FolderScan, TakesMemberTitlesFromTheArchiveCommentAndMarksRecentArchives) {
    test::MakeZip(dir_ / "pack.zip", {{"one.kar", Bytes(4, 0)}, {"two.kar", Bytes(4, 0)}});
    // Each block runs from BFIL with the member's name to EFIL, with title and artist between
    // them. ONE.KAR has to match one.kar despite the case.
    test::SetRawComment(dir_ / "pack.zip", "BFIL ONE.KAR\r\nCaf\x82\r\nSinger\r\nEFIL\r\n");
    test::MakeZip(dir_ / "old.zip", {{"three.kar", Bytes(4, 0)}});
    std::time_t now = 1700000000;  // 14 November 2023
    // 10 days are less than any calendar month and 40 days more, so the two archives fall on
    // either side of the limit. Handing over a fixed "now" keeps this true on whatever day the
    // test runs.
    test::SetMtime(dir_ / "pack.zip", now - 10 * 86400);
    test::SetMtime(dir_ / "old.zip", now - 40 * 86400);
    ScanOptions options;
    options.members = true;
    options.now = now;
    ScanResult scan = ScanFolder(Folder(), options, 0);
    // old.zip comes before pack.zip, so its song is number 1 and "one" shows 2.
    ASSERT_EQ(Captions(scan), (std::vector<std::string>{"three", "one", "two"}));
    EXPECT_FALSE(scan.rows[0].entry.Recent);
    EXPECT_TRUE(scan.rows[1].entry.Recent);
    // The DOS e-acute of the comment became the Windows one.
    EXPECT_EQ(scan.rows[1].columns, (std::vector<std::string>{"2", "Caf\xE9", "Singer"}));
    // two.kar has no block in the comment, so its row holds the number alone.
    EXPECT_EQ(scan.rows[2].columns.size(), 1u);
}

TEST_F(FolderScan, ReportsAnArchiveItCannotReadAndGoesOn) {
    // Starts with the letters of a zip file but has no archive structure behind them, so opening
    // it has to fail.
    Put("broken.zip", ToBytes("PK but not really"));
    Put("fine.kar");
    ScanOptions options;
    options.members = true;
    ScanResult scan = ScanFolder(Folder(), options, 0);
    ASSERT_EQ(Captions(scan), (std::vector<std::string>{"fine"}));
    ASSERT_EQ(scan.problems.size(), 1u);
    EXPECT_EQ(scan.problems[0].kind, ScanProblem::ArchiveUnreadable);
    EXPECT_EQ(scan.problems[0].path, (dir_ / "broken.zip").string());
    EXPECT_TRUE(scan.archives.empty());
    // A folder that does not exist is reported in the same way, as a problem in the result and not
    // as an exception.
    ScanResult missing = ScanFolder((dir_ / "nowhere").string(), options, 0);
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0].kind, ScanProblem::FolderUnreadable);
}

TEST_F(FolderScan, ListsSubFoldersDepthFirstAndSurvivesALinkLoop) {
    Put("top.kar");
    Put("b/two.kar");
    Put("a/one.kar");
    Put("a/deep/three.kar");
    // Points back to the top folder, so following it without remembering the folders visited would
    // never end.
    std::filesystem::create_directory_symlink(dir_.path(), dir_ / "a" / "loop");
    ScanOptions options;
    options.subfolders = true;
    std::vector<std::string> folders;
    options.onFolder = [&](const std::string& folder) {
        folders.push_back(folder);
        return true;
    };
    ScanResult scan = ScanFolder(Folder(), options, 0);
    // A folder's own songs come before those of its sub-folders, and "a" is finished, with "deep",
    // before "b" begins.
    EXPECT_EQ(Captions(scan), (std::vector<std::string>{"top", "one", "three", "two"}));
    // The five are the top folder, a, a/deep, a/loop and b. The callback is told of the link too,
    // but its songs are not listed again.
    EXPECT_EQ(folders.size(), 5u);  // the loop is entered once and seen to be known
    // Without the option only the folder itself is listed.
    EXPECT_EQ(Captions(ScanFolder(Folder(), ScanOptions{}, 0)), (std::vector<std::string>{"top"}));
}

TEST_F(FolderScan, StopsWhenCancelled) {
    Put("a.kar");
    Put("sub/b.kar");
    ScanOptions options;
    options.subfolders = true;
    // Allows only the top folder, so the scan stops on reaching "sub". The rows gathered until
    // then are kept.
    options.onFolder = [&](const std::string& folder) { return folder == Folder(); };
    ScanResult scan = ScanFolder(Folder(), options, 0);
    EXPECT_TRUE(scan.cancelled);
    EXPECT_EQ(Captions(scan), (std::vector<std::string>{"a"}));
    // Set before the scan starts, so not a single row may appear. The options hold only a pointer
    // to the flag, which must outlive the scan.
    std::atomic<bool> cancel{true};
    ScanOptions now;
    now.cancel = &cancel;
    EXPECT_TRUE(ScanFolder(Folder(), now, 0).rows.empty());
}

TEST_F(FolderScan, FindsNamedFilesAsTheCatalogueLinesNameThem) {
    Put("Song.KAR");
    Put("two.mid");
    Put("two.kar");
    Put("caf\xC3\xA9.kar");  // a UTF-8 file name
    const struct {
        const char* name;
        std::vector<std::string> captions;
        bool matched;
    } cases[] = {
        {"Song.KAR", {"Song"}, true},
        // Names from another system differ in case: still found.
        {"SONG.kar", {"Song"}, true},
        // A name without extension stands for every extension.
        {"two", {"two", "two"}, true},
        // "-" with "=" three characters later: the rest is a remark.
        {"Song.KAR-xx=remark", {"Song"}, true},
        {"Song.KAR   ", {"Song"}, true},
        // A Windows-1252 name finds the UTF-8 file.
        {"caf\xE9.kar", {"caf\xC3\xA9"}, true},
        {"absent.kar", {}, false},
    };
    // One index serves all the lookups, which are all in the same folder.
    FolderIndex index;
    for (const auto& c : cases) {
        ScanResult found = ListNamedFile(Folder(), c.name, ScanOptions{}, 3, &index);
        EXPECT_EQ(Captions(found), c.captions) << c.name;
        EXPECT_EQ(found.matched, c.matched) << c.name;
        // The absent name gives no rows, so the first one may be read only after this check.
        // Position 3 shows as number 4.
        if (!found.rows.empty()) {
            EXPECT_EQ(found.rows[0].columns[0], "4") << c.name;
        }
    }
}

TEST(RecentSince, IsTheSameDayOfThePreviousMonthClampedToItsEnd) {
    std::tm march31{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    march31.tm_year = 124;  // 2024, a leap year
    march31.tm_mon = 2;
    march31.tm_mday = 31;
    march31.tm_hour = 12;
    // Lets mktime find out whether summer time applies, so the hour given is the local one in
    // whatever zone the test runs.
    march31.tm_isdst = -1;
    std::time_t since = RecentSince(std::mktime(&march31));
    std::tm local{};
    ::localtime_r(&since, &local);
    // 31 February does not exist. Left to mktime it would roll over to 2 March, so the day has to
    // be cut to 29 first.
    EXPECT_EQ(local.tm_mon, 1);
    EXPECT_EQ(local.tm_mday, 29);
    EXPECT_EQ(local.tm_hour, 12);
    std::tm january{};
    january.tm_year = 124;
    january.tm_mon = 0;
    january.tm_mday = 15;
    january.tm_hour = 8;
    january.tm_isdst = -1;
    since = RecentSince(std::mktime(&january));
    ::localtime_r(&since, &local);
    // From January the month goes back to December (11) and the year from 124 to 123; the day
    // needs no cutting.
    EXPECT_EQ(local.tm_year, 123);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 15);
}

}  // namespace
}  // namespace trovela
