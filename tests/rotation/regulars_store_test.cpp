// The regulars' file on real SQLite files: a singer saved with queue, keys and history and
// read back by another store (the next evening), replaced by name, forgotten; a damaged or
// foreign file refused with a clear message and left byte for byte as it was.

#include "rotation/regulars_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/tool_runner.h"
#include "rotation/rotation.h"

namespace trovela {
namespace {

// Title is derived from the path and the length is a fixed nonzero value, so a field lost or
// swapped on the way through the file shows up in ExpectSameSongs. An empty member means a plain
// file, a filled one an entry inside an archive.
TRotationSong Song(const std::string& path, const std::string& member, int key, int tempo) {
    TRotationSong song;
    song.path = path;
    song.member = member;
    song.title = "Title of " + path;
    song.lengthMs = 123456;
    song.key = key;
    song.tempo = tempo;
    return song;
}

// The values are chosen to be told apart after a round trip: a name with a two-byte UTF-8 letter,
// a negative key, and a queue holding a plain file, an archive member and a path with a lone 0xE9
// byte. skipTurn and active are set to the opposite of what loading must return.
TSinger Regular() {
    TSinger s;
    s.name = "Zo\xC3\xAB";
    s.key = -3;
    s.tempo = 4;
    s.queue = {Song("/songs/one.kar", "", -3, 4), Song("/songs/box.zip", "sub\\two.mid", 2, -6),
               Song("/songs/caf\xE9.mp3", "", 0, 10)};  // a file name that is not UTF-8
    // This song's key of 1 differs from the singer's own -3, so a later request for the same path
    // shows which of the two was used.
    s.history = {{Song("/songs/old.kar", "", 1, 0), 1700000000}};
    s.skipTurn = true;   // the evening's state, not kept
    s.active = false;
    return s;
}

// A size mismatch ends only this helper, which keeps the loop from indexing past the shorter list;
// the calling test goes on with its next check.
void ExpectSameSongs(const std::vector<TRotationSong>& a, const std::vector<TRotationSong>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_EQ(a[i].member, b[i].member);
        EXPECT_EQ(a[i].title, b[i].title);
        EXPECT_EQ(a[i].lengthMs, b[i].lengthMs);
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_EQ(a[i].tempo, b[i].tempo);
    }
}

class RegularsStoreTest : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    // The two directories above the file don't exist at first. The store has to create them on
    // saving, while a test that writes the file by other means must create them itself.
    std::string File() const { return (dir_ / "data" / "trovela" / "regulars.sqlite").string(); }
};

TEST_F(RegularsStoreTest, ASavedRegularComesBackAtALaterEvening) {
    const TSinger saved = Regular();
    {
        // The inner block destroys this store before the second one is opened, so what is read
        // back below must come from the file and not from memory.
        TRegularsStore store(File());
        EXPECT_TRUE(store.Load().empty()) << "no file yet";
        store.Save(saved);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "data" / "trovela").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be 0700, a directory that only its
    // owner can list or enter.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    TRegularsStore later(File());
    const std::vector<TSinger> loaded = later.Load();
    ASSERT_EQ(loaded.size(), 1u);
    const TSinger& s = loaded.front();
    EXPECT_EQ(s.name, saved.name);
    EXPECT_EQ(s.key, -3);
    EXPECT_EQ(s.tempo, 4);
    EXPECT_TRUE(s.regular);
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.skipTurn);
    ExpectSameSongs(s.queue, saved.queue);
    ASSERT_EQ(s.history.size(), 1u);
    // The single songs are wrapped in one-element lists so that the helper for queues can compare
    // them too.
    ExpectSameSongs({s.history[0].song}, {saved.history[0].song});
    EXPECT_EQ(s.history[0].when, 1700000000);

    // Into the evening's rotation, where a song of the history comes back in its key.
    TRotation rotation;
    const TSingerId id = rotation.AddRegular(s);
    ASSERT_NE(id, 0u);
    // The song is passed with key 0 and must be queued with 1, the key in the history entry for
    // that path, not with the singer's general -3.
    rotation.AddSong(id, Song("/songs/old.kar", "", 0, 0));
    EXPECT_EQ(rotation.Find(id)->queue.back().key, 1);
    EXPECT_EQ(rotation.AddRegular(s), 0u) << "already in the rotation";
}

TEST_F(RegularsStoreTest, SavingAgainReplacesTheRegularOfThatName) {
    TRegularsStore store(File());
    TSinger first = Regular();
    store.Save(first);
    TSinger other;
    other.name = "Max";
    other.queue = {Song("/songs/m.kar", "", 0, 0)};
    store.Save(other);

    TSinger changed = Regular();
    // Only the ASCII letter changes case; the two bytes of the last letter stay the same in the
    // three spellings used here.
    changed.name = "zo\xC3\xAB";  // the same regular: names compare without ASCII case
    changed.key = 5;
    // The queue shrinks from three songs to one and the history is emptied, so rows left over from
    // the first save would be noticed below.
    changed.queue.resize(1);
    changed.history.clear();
    store.Save(changed);

    const std::vector<TSinger> loaded = store.Load();
    ASSERT_EQ(loaded.size(), 2u);
    const auto found = store.Find("ZO\xC3\xAB");
    ASSERT_TRUE(found.has_value());
    // The spelling of the latest save wins, even though the lookup used yet another one.
    EXPECT_EQ(found->name, "zo\xC3\xAB");
    EXPECT_EQ(found->key, 5);
    ExpectSameSongs(found->queue, changed.queue);
    EXPECT_TRUE(found->history.empty());

    // The result tells whether there was somebody to remove, hence true the first time and false
    // the second.
    EXPECT_TRUE(store.Remove("max"));
    EXPECT_FALSE(store.Remove("max"));
    EXPECT_FALSE(store.Find("Max").has_value());
    EXPECT_EQ(store.Load().size(), 1u);
    EXPECT_THROW(store.Save(TSinger{}), ERegularsFile) << "no name";
}

// The evening under way, kept and found again by the next start: order, round, skip and
// active states, queues with their keys and lengths, history, the place of new singers; the
// regulars in the same file are not touched, and an empty rotation (a new evening) is kept
// as empty.
TEST_F(RegularsStoreTest, TheEveningUnderWayComesBackAfterARestart) {
    TRegularsStore store(File());
    // No evening at all is told apart from a saved evening without singers, which is checked at
    // the end of this test.
    EXPECT_FALSE(store.LoadEvening().has_value()) << "no file yet";
    store.Save(Regular());

    TRotation rotation;
    rotation.SetNewSingerPlace(TNewSingerPlace::CurrentRound);
    const TSingerId ann = rotation.AddSinger("Ann");
    const TSingerId bob = rotation.AddSinger("Bob");
    const TSingerId cid = rotation.AddSinger("Cid");
    const TSingerId dee = rotation.AddSinger("Dee");
    rotation.SetSingerKey(ann, 2, -5);
    rotation.AddSong(ann, Song("/songs/a1.kar", "", 0, 0));
    rotation.AddSong(ann, Song("/songs/a2.kar", "", 0, 0));
    rotation.AddSong(bob, Song("/songs/box.zip", "b\\1.mid", 0, 0));
    rotation.AddSong(cid, Song("/songs/caf\xE9.mp3", "", 0, 0));
    rotation.AddSong(dee, Song("/songs/d.kar", "", 0, 0));
    rotation.SetSongKey(bob, 0, -4, 7);
    // This call moves a1.kar from Ann's queue to her history with the given time, so the saved
    // evening holds a history entry and a singer who has had her turn.
    ASSERT_TRUE(rotation.TakeNext(1700000123).has_value());  // Ann sings, goes last
    // Bob, Cid and Dee each get a different flag, so two states mixed up in the file can't cancel
    // out in the comparison.
    rotation.SetSkipTurn(bob, true);
    rotation.SetActive(cid, false);
    rotation.SetRegular(dee, true);
    store.SaveEvening(rotation);

    TRegularsStore later(File());
    const auto evening = later.LoadEvening();
    ASSERT_TRUE(evening.has_value());
    EXPECT_EQ(evening->place, TNewSingerPlace::CurrentRound);
    // This refers to the live rotation, so the comparison has to finish before the TakeNext calls
    // further down change it.
    const auto& kept = rotation.Singers();
    ASSERT_EQ(evening->singers.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TSinger& a = kept[i];
        const TSinger& b = evening->singers[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.key, a.key);
        EXPECT_EQ(b.tempo, a.tempo);
        EXPECT_EQ(b.active, a.active);
        EXPECT_EQ(b.skipTurn, a.skipTurn);
        EXPECT_EQ(b.sangThisRound, a.sangThisRound);
        EXPECT_EQ(b.regular, a.regular);
        ExpectSameSongs(b.queue, a.queue);
        ASSERT_EQ(b.history.size(), a.history.size());
        for (std::size_t h = 0; h < a.history.size(); ++h) {
            EXPECT_EQ(b.history[h].when, a.history[h].when);
            ExpectSameSongs({b.history[h].song}, {a.history[h].song});
        }
    }
    // The restored rotation calls the same singers in the same order as the kept one.
    TRotation restored;
    restored.Restore(evening->singers);
    // Four songs are still queued at most, so six calls leave room to see both rotations run out
    // at the same call.
    for (int call = 0; call < 6; ++call) {
        const auto a = rotation.TakeNext(0);
        const auto b = restored.TakeNext(0);
        ASSERT_EQ(a.has_value(), b.has_value()) << call;
        if (!a) break;
        EXPECT_EQ(a->name, b->name) << call;
        EXPECT_EQ(a->song.path, b->song.path) << call;
        EXPECT_EQ(a->song.key, b->song.key) << call;
    }
    // Dee is marked as a regular in the evening but was not passed to Save, so the count stays at
    // one.
    ASSERT_EQ(later.Load().size(), 1u) << "the regulars stay";

    later.SaveEvening(TRotation{});
    const auto fresh = later.LoadEvening();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(fresh->singers.empty());
    EXPECT_EQ(later.Load().size(), 1u);
}

// A regulars' file of the first version (before the evening was kept) keeps its regulars and
// gains the evening's tables.
TEST_F(RegularsStoreTest, AFileOfTheFirstVersionKeepsItsRegularsAndTakesTheEvening) {
    // SQLite creates a missing database file but not the directories above it.
    std::filesystem::create_directories(dir_ / "data" / "trovela");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    // Only the singer and song tables exist here. Names and paths are cast because SQLite doesn't
    // treat a TEXT value as equal to a BLOB with the same bytes. The song's sung column is NULL,
    // and the song is expected back in the queue.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE singer(name BLOB PRIMARY KEY NOT NULL,"
                           " key INTEGER NOT NULL, tempo INTEGER NOT NULL);"
                           "CREATE TABLE song(singer BLOB NOT NULL REFERENCES singer(name) ON"
                           " DELETE CASCADE, position INTEGER NOT NULL, sung INTEGER,"
                           " path BLOB NOT NULL, member BLOB NOT NULL, title BLOB NOT NULL,"
                           " length INTEGER NOT NULL, key INTEGER NOT NULL, tempo INTEGER NOT NULL);"
                           "INSERT INTO singer VALUES(CAST('Old' AS BLOB), 3, 0);"
                           "INSERT INTO song VALUES(CAST('Old' AS BLOB), 0, NULL, CAST('/s.kar' AS"
                           " BLOB), CAST('' AS BLOB), CAST('S' AS BLOB), 0, 3, 0);"
                           "PRAGMA application_id=1414682194; PRAGMA user_version=1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    TRegularsStore store(File());
    // Reading the old layout must report that there is no evening instead of failing.
    EXPECT_FALSE(store.LoadEvening().has_value());
    TRotation rotation;
    rotation.AddSinger("New");
    store.SaveEvening(rotation);
    ASSERT_EQ(store.LoadEvening()->singers.size(), 1u);
    const auto old = store.Find("old");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->key, 3);
    ASSERT_EQ(old->queue.size(), 1u);
    EXPECT_EQ(old->queue[0].path, "/s.kar");
}

// One row for each kind of bad file. The text in what becomes the end of the test's name, so
// GoogleTest allows only letters, digits and underscores in it.
struct TBadFile {
    const char* what;
    // Makes the bad file at `path`.
    void (*make)(const std::string& path);
    const char* said;  // part of the message
};

// The bytes lack the header that every SQLite database starts with.
void WriteGarbage(const std::string& path) {
    test::WriteBytes(path, std::vector<std::uint8_t>(5000, 0x5A));
}

// A real regulars' file cut short in its middle.
void WriteTruncated(const std::string& path) {
    TRegularsStore store(path);
    for (int i = 0; i < 40; ++i) {
        TSinger s = Regular();
        // Each name is different, so each save adds a singer instead of replacing the last one and
        // the file grows.
        s.name = "Singer " + std::to_string(i);
        s.queue.resize(3, Song(std::string(300, 'x'), "", 0, 0));
        store.Save(s);
    }
    std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    // The extra 100 bytes make the cut fall inside a page: 40960 bytes would become 20580, which
    // is no multiple of 4096.
    bytes.resize(bytes.size() / 2 + 100);
    test::WriteBytes(path, bytes);
}

// A database of another program.
void WriteForeign(const std::string& path) {
    // This is a healthy database, so it must be refused for whose it is and not for damage.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('mine')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

// A regulars' file whose pages were overwritten in the middle.
void WriteCorruptPages(const std::string& path) {
    WriteTruncated(path + ".tmp");
    std::vector<std::uint8_t> bytes = test::ReadBytes(path + ".tmp");
    std::remove((path + ".tmp").c_str());
    // There must be enough beyond the first 4096 bytes for the overwriting to reach.
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes with the database header stay intact, so the file still looks like a
    // regulars' file at its start; from there on every seventh byte is replaced, at 4096, 4103,
    // 4110 and so on.
    for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = 0xFF;
    test::WriteBytes(path, bytes);
}

class RegularsStoreBadFile : public RegularsStoreTest,
                             public ::testing::WithParamInterface<TBadFile> {};

TEST_P(RegularsStoreBadFile, IsRefusedWithAClearMessageAndLeftAsItWas) {
    std::filesystem::create_directories(dir_ / "data" / "trovela");
    GetParam().make(File());
    // WAL leftovers of the making are not what is looked at.
    std::remove((File() + "-wal").c_str());
    std::remove((File() + "-shm").c_str());
    // The snapshot is taken before the store is created, so it would also reveal a change made by
    // merely opening the file.
    const std::vector<std::uint8_t> before = test::ReadBytes(File());
    ASSERT_FALSE(before.empty());

    TRegularsStore store(File());
    // Returning normally counts as a failure, and an exception of another type isn't caught here
    // and fails the test. The message must name the file, give the reason expected for this case
    // and say that the file was left alone.
    auto expectRefused = [&](auto&& call, const char* which) {
        try {
            call();
            ADD_FAILURE() << which << " accepted the file";
        } catch (const ERegularsFile& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(File()), std::string::npos) << message;
            EXPECT_NE(message.find(GetParam().said), std::string::npos) << message;
            EXPECT_NE(message.find("left as it is"), std::string::npos) << message;
        }
    };
    // Reading and writing calls run in turn on the same store, so the refusal has to hold on
    // repeated attempts and not just on the first.
    expectRefused([&] { store.Load(); }, "Load");
    expectRefused([&] { store.Save(Regular()); }, "Save");
    expectRefused([&] { store.Remove("Singer 1"); }, "Remove");
    expectRefused([&] { store.LoadEvening(); }, "LoadEvening");
    TRotation rotation;
    rotation.AddSinger("Ann");
    expectRefused([&] { store.SaveEvening(rotation); }, "SaveEvening");
    EXPECT_EQ(test::ReadBytes(File()), before);
}

// The last argument names each case after its what text, so a failure report ends in garbage,
// truncated, corrupt or foreign instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegularsStoreBadFile,
    ::testing::Values(TBadFile{"garbage", WriteGarbage, "damaged"},
                      TBadFile{"truncated", WriteTruncated, "damaged"},
                      TBadFile{"corrupt", WriteCorruptPages, "damaged"},
                      TBadFile{"foreign", WriteForeign, "not a regulars' file"}),
    [](const ::testing::TestParamInfo<TBadFile>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace trovela
