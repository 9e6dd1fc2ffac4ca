// Renaming, trashing, copying and moving song files with their companions, in folders and
// archives made by the tests (the trash under a private XDG_DATA_HOME).
#include "library/song_file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/read_stream.h"
#include "library/extraction.h"
#include "library/zip_archive.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;
using test::ToBytes;

// Binary mode hands the bytes over unchanged, so the same helper serves for song text and for
// comparing a whole archive before and after a call.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return test::ReadStream(in);
}

// The names of the files in a folder (not below it).
std::set<std::string> Names(const fs::path& folder) {
    // A set, because a folder is listed in no particular order; the expected names can then be
    // written in any order. A folder inside the folder is listed by name too, and a missing folder
    // makes the iterator throw.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Names come back as the archive stores them, folder part included, which is how a test sees
// whether a rename kept or dropped "sub/".
std::set<std::string> MemberNames(const fs::path& archive) {
    std::set<std::string> out;
    const ZipArchive zip = ZipArchive::Open(archive.string());
    for (const ZipMember& m : zip.Members()) out.insert(m.name);
    return out;
}

// Gives each test a folder of its own, with the songs in songs/ and the user's trash redirected to
// data/. Everything a test makes below dir goes away in TearDown; folders made elsewhere have to
// be added to cleanup.
class SongFileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time in
        // separate processes out of each other's folders.
        dir = fs::temp_directory_path() /
              ("trovela-file-ops-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder under the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir / "songs");
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied before setenv, which may invalidate the pointer getenv returned. An
        // unset variable is kept apart from one set to an empty string, so that TearDown can unset
        // it again.
        oldDataHome = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        if (oldDataHome)
            ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir);
        for (const fs::path& extra : cleanup) fs::remove_all(extra);
    }
    // Without a content the file holds its own name, so after a move or a refused rename its text
    // still tells which file it was. An empty file cannot be asked for, since empty means the
    // default.
    fs::path Song(const std::string& name, const std::string& content = "") {
        const fs::path path = dir / "songs" / name;
        test::WriteText(path, content.empty() ? name : content);
        return path;
    }

    fs::path dir;
    std::optional<std::string> oldDataHome;
    // Folders outside dir, such as those on a second file system, for TearDown to remove.
    std::vector<fs::path> cleanup;
};

TEST_F(SongFileOps, RenamingASongRenamesItsCompanionsAndKeepsExtensionAndMode) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // the song first
        std::string typed;
        std::set<std::string> after;  // names in songs/ afterwards
        std::string newPath;          // relative to songs/
    };
    // The typed text replaces only the part before the extension, and each file keeps its own
    // extension in its own case: "new" turns old.KOK into new.KOK, and "new.mid" turns old.kar
    // into new.mid.kar. Files that are no companions of that kind of song stay put, like old.wav
    // beside an mp3 and other.mid beside a txk.
    const Case cases[] = {
        {"kar", {"old.kar"}, "new", {"new.kar"}, "new.kar"},
        {"an extension typed is part of the name",
         {"old.kar"},
         "new.mid",
         {"new.mid.kar"},
         "new.mid.kar"},
        {"txk with its midi",
         {"old.txk", "old.mid", "other.mid"},
         "new",
         {"new.txk", "new.mid", "other.mid"},
         "new.txk"},
        {"upper-case txk", {"OLD.TXK", "OLD.MID"}, "New", {"New.TXK", "New.MID"}, "New.TXK"},
        {"mp3 with the lyric files it has",
         {"old.mp3", "old.lrc", "old.KOK", "old.wav"},
         "new",
         {"new.mp3", "new.lrc", "new.KOK", "old.wav"},
         "new.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; writing the first song has to create songs/
        // again.
        fs::remove_all(dir / "songs");
        for (const std::string& f : c.files) Song(f);
        const fs::path song = dir / "songs" / c.files.front();
        ::chmod(song.c_str(), 0640);
        TKItem entry = TKItem::FromPath(song.string());
        const FileOpResult result = RenameSongFile(entry, c.typed);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(Names(dir / "songs"), c.after);
        // The rename updates the entry in place, so the row goes on pointing at its file.
        EXPECT_EQ(entry.Path, (dir / "songs" / c.newPath).string());
        EXPECT_EQ(Read(entry.Path), c.files.front()) << "the content moved with the name";
        struct stat st {};
        ::stat(entry.Path.c_str(), &st);
        // The mask drops the file type bits. Mode 0640 differs from the usual 0644 of a new file,
        // so a rename that wrote a fresh file would usually show here.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// A typed name with a folder is taken as a path: the extension is still added, and the companion
// goes to the same folder under the new name.
TEST_F(SongFileOps, ANameWithAFolderMovesTheSongThere) {
    const fs::path song = Song("old.txk");
    Song("old.mid");
    fs::create_directories(dir / "other");
    TKItem entry = TKItem::FromPath(song.string());
    ASSERT_TRUE(RenameSongFile(entry, (dir / "other" / "moved").string()).ok);
    EXPECT_EQ(Names(dir / "other"), (std::set<std::string>{"moved.txk", "moved.mid"}));
    EXPECT_TRUE(Names(dir / "songs").empty());
}

TEST_F(SongFileOps, AFailedRenameSaysWhyAndLeavesEveryFile) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string typed;
        std::string reason;
    };
    // In the companion case new.mp3 is free and only new.txt is taken, yet the song must stay as
    // well: one blocked target refuses the whole rename.
    const Case cases[] = {
        {"song name taken", {"old.kar", "new.kar"}, "new", "the name is taken"},
        {"companion name taken", {"old.mp3", "old.txt", "new.txt"}, "new", "the name is taken"},
        {"missing folder", {"old.kar"}, "nowhere/new", "does not exist"},
        {"empty name", {"old.kar"}, "", "empty"},
        {"same name", {"old.kar"}, "old", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "songs");
        for (const std::string& f : c.files) Song(f);
        const std::set<std::string> before = Names(dir / "songs");
        TKItem entry = TKItem::FromPath((dir / "songs" / c.files.front()).string());
        const std::string path = entry.Path;
        // A typed name with a slash is made absolute below songs/, so "nowhere/new" points into a
        // folder that does not exist there rather than depending on the working directory.
        const FileOpResult result = RenameSongFile(entry, c.typed.find('/') != std::string::npos
                                                              ? (dir / "songs" / c.typed).string()
                                                              : c.typed);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_EQ(Names(dir / "songs"), before);
        EXPECT_EQ(entry.Path, path);
        // The names alone would not show an overwritten file; new.kar must still hold "new.kar".
        for (const std::string& f : c.files) EXPECT_EQ(Read(dir / "songs" / f), f);
    }
    TKItem video = TKItem::FromPath(Song("clip.cdg").string());
    EXPECT_FALSE(RenameSongFile(video, "x").ok) << "kinds without a rename are left";
}

// The possible move is listed before the one whose source is missing, so a.kar has to be back
// under its old name at the end, and the error names the file that failed.
TEST_F(SongFileOps, AMoveThatFailsHalfWayIsUndone) {
    const fs::path a = Song("a.kar");
    const FileOpResult result =
        ApplyMoves({{a.string(), (dir / "songs/b.kar").string()},
                    {(dir / "songs/missing.lrc").string(), (dir / "songs/b.lrc").string()}});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("missing.lrc"), std::string::npos) << result.error;
    EXPECT_EQ(Names(dir / "songs"), (std::set<std::string>{"a.kar"}));
}

TEST_F(SongFileOps, ARenameToAnotherFileSystemIsRefusedWithItsReason) {
    struct stat here {
    }, shm{};
    // Different device numbers mean different file systems, which a plain rename cannot cross.
    // Where /dev/shm is missing or shares the temporary folder's device, there is nothing to test.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to rename across";
    const fs::path other = fs::path("/dev/shm") / dir.filename();
    fs::create_directories(other);
    // Registered before the first check, so TearDown removes it even if the test ends early.
    cleanup.push_back(other);
    const fs::path song = Song("old.txk");
    Song("old.mid");
    TKItem entry = TKItem::FromPath(song.string());
    const FileOpResult result = RenameSongFile(entry, (other / "new").string());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("another file system"), std::string::npos) << result.error;
    EXPECT_EQ(Names(dir / "songs"), (std::set<std::string>{"old.txk", "old.mid"}));
    EXPECT_TRUE(Names(other).empty());
}

// Mode 0444 takes the write permission from owner, group and others alike.
TEST_F(SongFileOps, ReadOnlyFilesAreToldApart) {
    const fs::path song = Song("ro.kar");
    EXPECT_FALSE(IsReadOnlyFile(song.string()));
    ::chmod(song.c_str(), 0444);
    EXPECT_TRUE(IsReadOnlyFile(song.string()));
}

TEST_F(SongFileOps, RenamingAMemberReplacesItByOneWithTheNewNameStoredWithoutFolder) {
    const fs::path zip = dir / "songs" / "pack.zip";
    test::MakeZip(zip, {{"sub/old.kar", ToBytes("kar bytes")},
                        {"duet.txk", ToBytes("txk")},
                        {"duet.mid", ToBytes("mid")},
                        {"keep.kar", ToBytes("keep")}});
    TKItem entry(skArchive);
    entry.Path = zip.string();
    // The entry spells the member with a backslash while the archive has "sub/old.kar"; the rename
    // must find it all the same.
    entry.MemberName = "sub\\old.kar";
    entry.MemberKind = skKar;
    ASSERT_TRUE(RenameArchiveMember(entry, "fresh").ok);
    EXPECT_EQ(entry.MemberName, "fresh.kar");
    EXPECT_EQ(MemberNames(zip),
              (std::set<std::string>{"fresh.kar", "duet.txk", "duet.mid", "keep.kar"}));
    // The row plays the renamed member.
    const ResolvedFile played = PlayPath(entry);
    ASSERT_TRUE(played.errors.empty());
    EXPECT_EQ(Read(played.path), "kar bytes");
    CleanExtracted(entry);

    // The txk member takes its midi along inside the archive, as it does on disk.
    TKItem duet(skArchive);
    duet.Path = zip.string();
    duet.MemberName = "duet.txk";
    duet.MemberKind = skTxk;
    ASSERT_TRUE(RenameArchiveMember(duet, "trio").ok);
    EXPECT_EQ(MemberNames(zip),
              (std::set<std::string>{"fresh.kar", "trio.txk", "trio.mid", "keep.kar"}));

    const std::string before = Read(zip);
    // The entry is fresh.kar by now, so the target would be KEEP.kar. It clashes with keep.kar,
    // which shows that member names are compared without regard to case.
    const FileOpResult taken = RenameArchiveMember(entry, "KEEP");
    EXPECT_FALSE(taken.ok);
    EXPECT_NE(taken.error.find("the name is taken"), std::string::npos) << taken.error;
    EXPECT_EQ(Read(zip), before) << "a refused rename leaves the archive as it was";

    TKItem missing = entry;
    missing.MemberName = "gone.kar";
    EXPECT_FALSE(RenameArchiveMember(missing, "x").ok);
    EXPECT_EQ(Read(zip), before);
}

TEST_F(SongFileOps, DeletingAMemberLeavesTheOthers) {
    const fs::path zip = dir / "songs" / "pack.zip";
    test::MakeZip(zip, {{"a.kar", ToBytes("a")}, {"b.kar", ToBytes("b")}});
    TKItem entry(skArchive);
    entry.Path = zip.string();
    entry.MemberName = "a.kar";
    entry.MemberKind = skKar;
    ASSERT_TRUE(DeleteArchiveMember(entry).ok);
    EXPECT_EQ(MemberNames(zip), (std::set<std::string>{"b.kar"}));
    // The entry still names a.kar, so a second delete fails instead of passing silently.
    EXPECT_FALSE(DeleteArchiveMember(entry).ok) << "the member is gone";
}

TEST_F(SongFileOps, TrashedFilesGoToTheTrashWithARecordOfWhereTheyWere) {
    const fs::path song = Song("my song é.kar", "first");
    std::string trashedAs;
    ASSERT_TRUE(MoveToTrash(song.string(), &trashedAs).ok);
    EXPECT_FALSE(fs::exists(song));
    const fs::path trash = dir / "data" / "Trash";
    EXPECT_EQ(trashedAs, (trash / "files" / "my song é.kar").string());
    EXPECT_EQ(Read(trashedAs), "first");
    const std::string info = Read(trash / "info" / "my song é.kar.trashinfo");
    // A result of 0 from rfind means that the text begins with this header.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The recorded path is percent-encoded by byte: the space becomes %20 and the two UTF-8 bytes
    // of é become %C3%A9, while slashes stay. The file in the trash keeps its plain name. The
    // folder part is compared unescaped, which needs a temporary path without characters to
    // escape.
    EXPECT_NE(info.find("Path=" + (dir / "songs").string() + "/my%20song%20%C3%A9.kar\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // A second file of that name gets a name of its own in the trash.
    Song("my song é.kar", "second");
    // The path is in use again, so the same call now meets a name the trash already holds. The
    // first file must keep its name and content, and the record of the second must follow the name
    // it was given.
    ASSERT_TRUE(MoveToTrash(song.string(), &trashedAs).ok);
    EXPECT_EQ(Read(trashedAs), "second");
    EXPECT_EQ(Read(trash / "files" / "my song é.kar"), "first");
    EXPECT_TRUE(
        fs::exists(trash / "info" / (fs::path(trashedAs).filename().string() + ".trashinfo")));

    EXPECT_FALSE(MoveToTrash((dir / "songs" / "none.kar").string()).ok);
}

// The companion is found with its extension in upper case. The lrc file stays, as only the midi
// belongs to a txk song.
TEST_F(SongFileOps, TrashingSongRowsTakesTheMidiCompanionOfATextKaraokeSong) {
    TKItem txk = TKItem::FromPath(Song("duet.TXK").string());
    Song("duet.MID");
    Song("duet.lrc");
    ASSERT_TRUE(TrashSongFiles(txk).ok);
    EXPECT_EQ(Names(dir / "songs"), (std::set<std::string>{"duet.lrc"}));
    EXPECT_EQ(Names(dir / "data" / "Trash" / "files"),
              (std::set<std::string>{"duet.TXK", "duet.MID"}));

    TKItem video = TKItem::FromPath(Song("clip.avi").string());
    EXPECT_FALSE(TrashSongFiles(video).ok);
    EXPECT_TRUE(fs::exists(video.Path)) << "a video row deletes nothing";
}

TEST_F(SongFileOps, CopyingAndMovingIntoAFolderAllOrNothing) {
    const fs::path target = dir / "target";
    fs::create_directories(target);
    const std::vector<std::string> files = {Song("a.mp3").string(), Song("a.txt").string(),
                                            Song("a.lrc").string()};
    ASSERT_TRUE(TransferFiles(files, target.string(), TransferMode::Copy).ok);
    EXPECT_EQ(Names(target), (std::set<std::string>{"a.mp3", "a.txt", "a.lrc"}));
    EXPECT_EQ(Names(dir / "songs").size(), 3u);

    // The names are taken now: nothing is copied or moved, nothing overwritten.
    test::WriteText(target / "a.lrc", "theirs");
    // The three names are all taken by the copies above. The changed text in a.lrc would reveal an
    // overwrite, and the three sources must still be there although this was a move.
    const FileOpResult taken = TransferFiles(files, target.string(), TransferMode::Move);
    EXPECT_FALSE(taken.ok);
    EXPECT_NE(taken.error.find("the name is taken"), std::string::npos) << taken.error;
    EXPECT_EQ(Read(target / "a.lrc"), "theirs");
    EXPECT_EQ(Names(dir / "songs").size(), 3u);

    fs::remove_all(target);
    fs::create_directories(target);
    ASSERT_TRUE(TransferFiles(files, target.string(), TransferMode::Move).ok);
    EXPECT_EQ(Names(target), (std::set<std::string>{"a.mp3", "a.txt", "a.lrc"}));
    EXPECT_TRUE(Names(dir / "songs").empty());
    EXPECT_EQ(Read(target / "a.mp3"), "a.mp3");
}

TEST_F(SongFileOps, ACopyThatFailsHalfWayRemovesWhatItCopied) {
    const fs::path target = dir / "target";
    fs::create_directories(target);
    // A folder with a song file's name exists but cannot be copied as a file. It comes second, so
    // the copy of a.mp3 has to be gone from the target afterwards.
    fs::create_directories(dir / "songs" / "folder.lrc");
    const FileOpResult result =
        TransferFiles({Song("a.mp3").string(), (dir / "songs" / "folder.lrc").string()},
                      target.string(), TransferMode::Copy);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(Names(target).empty());
}

// Unlike a rename, which is refused across file systems, a transfer in Move mode has to succeed
// there, with the content intact and no original left behind.
TEST_F(SongFileOps, AMoveToAnotherFileSystemCopiesThenRemovesTheOriginals) {
    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    const fs::path other = fs::path("/dev/shm") / dir.filename();
    fs::create_directories(other);
    cleanup.push_back(other);
    ASSERT_TRUE(
        TransferFiles({Song("b.kar", "bytes").string()}, other.string(), TransferMode::Move).ok);
    EXPECT_EQ(Read(other / "b.kar"), "bytes");
    EXPECT_TRUE(Names(dir / "songs").empty());
}

}  // namespace
}  // namespace trovela
