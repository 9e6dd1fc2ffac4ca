/*
 * Checks the on-disk cache of song titles, mostly by calling ReadRowInfo with an item and a
 * SongInfoCache and looking at `fromCache`, which tells a stored row from a fresh read of the
 * song. A later run of the program is played by a second SongInfoCache on the same folder. Two
 * tests also open the database file through SQLite itself, to plant or alter a layout, and do so
 * while no cache object has it open. The last test needs no folder: it changes environment
 * variables of the process and puts them back.
 */
#include "library/song_info_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "library/row_info.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

using test::KarFile;

// GoogleTest builds a new fixture object for each test, so songs and cache rows left by one test
// are not seen by the next.
class SongInfoCacheTest : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    // Two levels deep, and neither is created here. A cache must make both itself, and a plain
    // file put at "cache" is enough to stop it.
    std::string CacheFolder() const { return (dir_ / "cache" / "trovela").string(); }
    // The time is set after the write, because writing stamps the file with the current time.
    // Calling this again with the same name changes the song in place, which is how the tests make
    // a stored row stale.
    std::string Song(const std::string& name, const std::string& title, std::time_t mtime) {
        std::filesystem::path path = dir_ / "songs" / name;
        test::WriteFile(path, KarFile(title, "Artist"));
        test::SetMtime(path, mtime);
        return path.string();
    }
};

TEST_F(SongInfoCacheTest, AnswersASecondReadFromTheCacheUntilTheFileChanges) {
    std::string path = Song("a.kar", "First", 1600000000);
    TKItem item = TKItem::FromPath(path);
    {
        SongInfoCache cache(CacheFolder());
        ASSERT_TRUE(cache.IsOpen());
        RowInfo cold = ReadRowInfo(item, &cache);
        EXPECT_FALSE(cold.fromCache);
        EXPECT_EQ(cold.title, "First");
        RowInfo warm = ReadRowInfo(item, &cache);
        EXPECT_TRUE(warm.fromCache);
        EXPECT_EQ(warm.title, "First");
        EXPECT_EQ(warm.artist, "Artist");
        EXPECT_EQ(warm.size, cold.size);
    }
    // The cache made this folder itself, so its mode is the cache's own choice: open to the owner
    // and to nobody else.
    struct stat st {};
    ASSERT_EQ(::stat(CacheFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another object (the next run) finds what the first one kept.
    SongInfoCache again(CacheFolder());
    EXPECT_TRUE(ReadRowInfo(item, &again).fromCache);
    // A changed file is read again: other size, or the same size with another date.
    Song("a.kar", "Second", 1600000000);
    // "Second" is one letter longer than "First" and the time is unchanged, so the size alone must
    // give the change away.
    RowInfo changed = ReadRowInfo(item, &again);
    EXPECT_FALSE(changed.fromCache);
    EXPECT_EQ(changed.title, "Second");
    // Spelled with six letters to match "Second": the size stays equal and only the time, 500
    // seconds later, differs.
    Song("a.kar", "Thirdd", 1600000500);
    RowInfo redated = ReadRowInfo(item, &again);
    EXPECT_FALSE(redated.fromCache);
    EXPECT_EQ(redated.title, "Thirdd");
}

TEST_F(SongInfoCacheTest, KeysMembersByTheirArchive) {
    test::MakeZip(dir_ / "pack.zip",
                     {{"one.kar", KarFile("One", "X")}, {"two.kar", KarFile("Two", "Y")}});
    // Both items share one Path and differ only in MemberName, so a cache keyed by path alone
    // would answer "One" for the second.
    TKItem one(skArchive);
    one.Path = (dir_ / "pack.zip").string();
    one.MemberKind = skKar;
    one.MemberName = "one.kar";
    TKItem two = one;
    two.MemberName = "two.kar";
    SongInfoCache cache(CacheFolder());
    EXPECT_EQ(ReadRowInfo(one, &cache).title, "One");
    EXPECT_EQ(ReadRowInfo(two, &cache).title, "Two");
    RowInfo hit = ReadRowInfo(two, &cache);
    EXPECT_TRUE(hit.fromCache);
    EXPECT_EQ(hit.title, "Two");
    // Rewriting the archive changes its key: its members are read again.
    test::MakeZip(dir_ / "pack.zip", {{"two.kar", KarFile("Two again", "Y")}});
    // No time is set on the archive. Leaving out one.kar makes it smaller, so the miss does not
    // depend on the two writes getting different timestamps.
    RowInfo fresh = ReadRowInfo(two, &cache);
    EXPECT_FALSE(fresh.fromCache);
    EXPECT_EQ(fresh.title, "Two again");
}

TEST_F(SongInfoCacheTest, RebuildsADamagedOrForeignCacheSilently) {
    std::string path = Song("a.kar", "Kept", 1600000000);
    TKItem item = TKItem::FromPath(path);
    using namespace std::string_literals;
    // The `s` suffix keeps the full length of each literal. Built from a plain char pointer, the
    // second string would end at its NUL and lose the garbage after it.
    const std::string damages[] = {
        "this is not a database at all, just some text in its place"s,
        // A database header (with its NUL) followed by garbage.
        "SQLite format 3\0 but the rest is garbage garbage garbage garbage garbage"s,
    };
    for (const std::string& damage : damages) {
        // In the first round no cache has run yet, so the folder has to be made before the damaged
        // file can be put in it.
        std::filesystem::create_directories(CacheFolder());
        test::WriteText(CacheFolder() + "/" + SongInfoCache::kFileName, damage);
        SongInfoCache cache(CacheFolder());
        ASSERT_TRUE(cache.IsOpen()) << damage;
        // A miss and then a hit: the rebuilt database must accept and return rows, not merely
        // open. The second round overwrites the file that the first one rebuilt, so it starts with
        // a miss again.
        EXPECT_FALSE(ReadRowInfo(item, &cache).fromCache);
        EXPECT_TRUE(ReadRowInfo(item, &cache).fromCache);
    }
    // A cache written by a later layout is dropped too.
    {
        // Leaves a valid cache that holds this song's row, so the miss at the end can only come
        // from the changed version number.
        SongInfoCache cache(CacheFolder());
        ReadRowInfo(item, &cache);
    }
    std::string file = CacheFolder() + "/" + SongInfoCache::kFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // 9 is above the version 2 that the upgrade test below expects of a current file.
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    SongInfoCache cache(CacheFolder());
    ASSERT_TRUE(cache.IsOpen());
    EXPECT_FALSE(ReadRowInfo(item, &cache).fromCache);
}

TEST_F(SongInfoCacheTest, StepsAsideWhenItCannotBeMade) {
    // A folder cannot be created beneath a plain file, whatever the user's rights, so this fails
    // for root as well.
    test::WriteText(dir_ / "cache", "a file where the folder should be");
    SongInfoCache cache(CacheFolder());
    EXPECT_FALSE(cache.IsOpen());
    std::string path = Song("a.kar", "Still read", 1600000000);
    // The closed cache is still passed in: callers need not check IsOpen first, as the song is
    // then read directly.
    RowInfo info = ReadRowInfo(TKItem::FromPath(path), &cache);
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.title, "Still read");
    EXPECT_FALSE(info.fromCache);
}

TEST_F(SongInfoCacheTest, KeepsNothingForFilesThatCannotBeRead) {
    SongInfoCache cache(CacheFolder());
    TKItem missing = TKItem::FromPath((dir_ / "songs" / "gone.kar").string());
    RowInfo info = ReadRowInfo(missing, &cache);
    EXPECT_FALSE(info.ok);
    EXPECT_EQ(info.title, "");
    // Texts go through the text rules: a DOS title comes out in the Windows set.
    std::string dos = Song("dos.kar", "Caf\x82", 1600000000);
    // 0x82 is an e with an acute accent in the DOS set and 0xE9 is the same letter in the Windows
    // one. The read is repeated because a stored title must come back converted once, not twice.
    EXPECT_EQ(ReadRowInfo(TKItem::FromPath(dos), &cache).title, "Caf\xE9");
    EXPECT_EQ(ReadRowInfo(TKItem::FromPath(dos), &cache).title, "Caf\xE9");
}

TEST_F(SongInfoCacheTest, RemembersTheEncodingChosenForEachFileAcrossRuns) {
    std::string path = Song("a.kar", "Title", 1600000000);
    const std::string archive = (dir_ / "pack.zip").string();
    {
        SongInfoCache cache(CacheFolder());
        ASSERT_TRUE(cache.IsOpen());
        // An empty answer means that no choice was made; an empty member name stands for a plain
        // file.
        EXPECT_EQ(cache.FindEncoding(path, ""), "");
        EXPECT_TRUE(cache.StoreEncoding(path, "", "WINDOWS-1251"));
        // pack.zip does not exist in this test, so a choice is kept by path and member name alone,
        // without the size and time that a title row depends on.
        EXPECT_TRUE(cache.StoreEncoding(archive, "one.kar", "SHIFT_JIS"));
        EXPECT_TRUE(cache.StoreEncoding(archive, "two.kar", "CP850"));
        // Title rows gathered in a transaction do not hold the choice back.
        ReadRowInfo(TKItem::FromPath(path), &cache);
        EXPECT_TRUE(cache.StoreEncoding(archive, "two.kar", "BIG5"));  // chosen again
    }
    // The file changes (retagged): its choice stays, while its title row is read again.
    Song("a.kar", "Retagged", 1600000500);
    SongInfoCache again(CacheFolder());
    const struct {
        std::string path, member, charset;
    } cases[] = {
        {path, "", "WINDOWS-1251"},   {archive, "one.kar", "SHIFT_JIS"},
        {archive, "two.kar", "BIG5"}, {archive, "", ""},  // the archive itself was never chosen for
        {path + "x", "", ""},                             // nor a path that merely starts like one
        {archive, "ONE.KAR", ""},  // member names are bytes, as stored in the archive
    };
    for (const auto& c : cases)
        EXPECT_EQ(again.FindEncoding(c.path, c.member), c.charset) << c.path << " " << c.member;
    EXPECT_FALSE(ReadRowInfo(TKItem::FromPath(path), &again).fromCache);
    // Back to the automatic decision: the choice is forgotten.
    EXPECT_TRUE(again.StoreEncoding(path, "", ""));
    EXPECT_EQ(again.FindEncoding(path, ""), "");
    // Opened while `again` is still alive, so the removal must already be visible to another
    // connection and cannot wait for the first object to close.
    SongInfoCache third(CacheFolder());
    EXPECT_EQ(third.FindEncoding(path, ""), "");
    EXPECT_EQ(third.FindEncoding(archive, "one.kar"), "SHIFT_JIS");
}

TEST_F(SongInfoCacheTest, AFileOfTheFirstLayoutIsUpgradedWithItsRowsKept) {
    // A cache as the first version wrote it: the titles table only, user_version 1, holding
    // a title the file itself does not carry (so a hit can only come from the old row).
    std::string path = Song("a.kar", "From the file", 1600000000);
    std::filesystem::create_directories(CacheFolder());
    const std::string file = CacheFolder() + "/" + SongInfoCache::kFileName;
    // Taking size and time from KeyOf makes the planted row match the song exactly; otherwise it
    // would count as stale and be read again.
    const std::optional<SongInfoKey> key = SongInfoCache::KeyOf(path, "");
    ASSERT_TRUE(key);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The casts matter: SQLite does not treat a text and a blob as equal, so a path stored as text
    // would not be found by a blob lookup. x'' is the empty member name of a plain file.
    const std::string setup =
        "CREATE TABLE song_info(path BLOB NOT NULL, member BLOB NOT NULL, size INTEGER NOT NULL,"
        " mtime_ns INTEGER NOT NULL, title BLOB NOT NULL, artist BLOB NOT NULL,"
        " entry_size INTEGER, PRIMARY KEY(path, member)) WITHOUT ROWID;"
        "INSERT INTO song_info VALUES(CAST('" +
        path + "' AS BLOB), x'', " + std::to_string(key->size) + ", " +
        std::to_string(key->mtimeNs) +
        ", CAST('Kept from before' AS BLOB), CAST('Old artist' AS BLOB), 42);"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    {
        SongInfoCache cache(CacheFolder());
        ASSERT_TRUE(cache.IsOpen());
        const RowInfo row = ReadRowInfo(TKItem::FromPath(path), &cache);
        EXPECT_TRUE(row.fromCache);
        EXPECT_EQ(row.title, "Kept from before");
        EXPECT_EQ(row.artist, "Old artist");
        // The planted file has no table for encodings, so this succeeds only if opening it has
        // added one.
        EXPECT_TRUE(cache.StoreEncoding(path, "", "WINDOWS-1250"));
    }
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 2);
    // The statement must be finalized first, since sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(version);
    sqlite3_close(db);
    // Opened again (now at the new layout): both the old row and the choice are there.
    SongInfoCache again(CacheFolder());
    EXPECT_EQ(ReadRowInfo(TKItem::FromPath(path), &again).title, "Kept from before");
    EXPECT_EQ(again.FindEncoding(path, ""), "WINDOWS-1250");
}

TEST_F(SongInfoCacheTest, AClosedCacheRemembersNoChoice) {
    test::WriteText(dir_ / "cache", "a file where the folder should be");
    SongInfoCache cache(CacheFolder());
    ASSERT_FALSE(cache.IsOpen());
    // The failure is reported through the return value, while the lookup below answers as if no
    // choice had been made.
    EXPECT_FALSE(cache.StoreEncoding("/songs/a.kar", "", "WINDOWS-1251"));
    EXPECT_EQ(cache.FindEncoding("/songs/a.kar", ""), "");
}

TEST(SongInfoCacheFolder, FollowsXdgCacheHomeElseHome) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv. Later
    // the pointer serves only to tell an unset variable from an empty one.
    std::string savedXdg = xdg != nullptr ? xdg : "";
    const char* home = std::getenv("HOME");
    std::string savedHome = home != nullptr ? home : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(SongInfoCache::DefaultFolder(), "/x/cache/trovela");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(SongInfoCache::DefaultFolder(), "/home/someone/.cache/trovela");
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    // A relative XDG_CACHE_HOME counts as unset, so the answer is again built from HOME.
    EXPECT_EQ(SongInfoCache::DefaultFolder(), "/home/someone/.cache/trovela");
    if (xdg != nullptr)
        ::setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    if (home != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace trovela
