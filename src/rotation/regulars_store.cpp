/*
 * Keeps the regular singers, and the evening under way, in one SQLite file. Each call opens the
 * file through Open, which checks it, brings an older one up to date and switches foreign keys on,
 * and closes it again at the end. Saving replaces: the old rows are deleted and the new ones
 * inserted inside one transaction, so a failure leaves the earlier state. Sung and queued songs
 * share a table, told apart by whether they have a time. SQLite errors are thrown as
 * ERegularsFile.
 */
#include "rotation/regulars_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>

namespace trovela {

namespace {

// Marks the file as ours ("TRVR"): another program's SQLite file is refused, not changed.
constexpr int kApplicationId = 0x54525652;
// Raised together with the user_version number written in Open; a file with a higher version is
// refused.
constexpr int kSchemaVersion = 2;

// IF NOT EXISTS lets the same text make a new file and complete a version 1 file, which has only
// the regulars' tables. The CHECK on a primary key holds evening to one row. The cascades work
// only on a connection with foreign_keys on.
const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS singer("
    " name BLOB PRIMARY KEY NOT NULL, key INTEGER NOT NULL, tempo INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS song("
    " singer BLOB NOT NULL REFERENCES singer(name) ON DELETE CASCADE,"
    " position INTEGER NOT NULL, sung INTEGER,"  // sung: NULL while queued, else when
    " path BLOB NOT NULL, member BLOB NOT NULL, title BLOB NOT NULL,"
    " length INTEGER NOT NULL, key INTEGER NOT NULL, tempo INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS song_of_singer ON song(singer, position);"
    // The evening under way (version 2): one row of settings, the singers by position.
    "CREATE TABLE IF NOT EXISTS evening(one INTEGER PRIMARY KEY CHECK(one = 1),"
    " place INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS evening_singer("
    " position INTEGER PRIMARY KEY, name BLOB NOT NULL, key INTEGER NOT NULL,"
    " tempo INTEGER NOT NULL, active INTEGER NOT NULL, skip INTEGER NOT NULL,"
    " sang INTEGER NOT NULL, regular INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS evening_song("
    " singer INTEGER NOT NULL REFERENCES evening_singer(position) ON DELETE CASCADE,"
    " position INTEGER NOT NULL, sung INTEGER,"
    " path BLOB NOT NULL, member BLOB NOT NULL, title BLOB NOT NULL,"
    " length INTEGER NOT NULL, key INTEGER NOT NULL, tempo INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS evening_song_of_singer ON evening_song(singer, position);";

// The connection is declared before its statements, so on leaving a scope they are finalized first
// and this closes last. Closing also rolls back a transaction that is still open.
struct TCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDb = std::unique_ptr<sqlite3, TCloser>;

struct TFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalizer>;

// Changes ASCII letters only, whatever the locale. Bytes of UTF-8 characters pass untouched, so
// "É" and "é" stay two different names.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The form in which names are compared, never the one stored: "ANA" and "Ana" both give "ana".
std::string LowerName(std::string_view name) {
    std::string out = TrimmedName(name);
    for (char& c : out) c = Lower(c);
    return out;
}

// Makes each folder on the way, readable by the owner only. For "/a/b" it tries "/a" and then
// "/a/b"; the end of the path counts as a separator.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir says when a plain file has the name, so the last part is checked
    // to be a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b.db" gives "/a", "/b.db" gives "/", and a bare file name gives "." for the current folder.
std::string FolderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".")
                                                    : file.substr(0, slash);
}

// Ties a connection to its path so that errors can name the file. It owns neither: both must
// outlive it.
class TFile {
  public:
    TFile(sqlite3* db, const std::string& path) : FDb(db), FPath(path) {}

    // Reads the connection's latest error, so it has to be called before another SQLite call
    // replaces that message.
    [[noreturn]] void Fail(const std::string& what) const {
        throw ERegularsFile("The regulars' file " + FPath + " could not be " + what + ": " +
                            sqlite3_errmsg(FDb));
    }
    TStatement Prepare(const char* sql) const {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(FDb, sql, -1, &s, nullptr) != SQLITE_OK) Fail("read");
        return TStatement(s);
    }
    void Exec(const char* sql, const char* what) const {
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
    }

  private:
    sqlite3* FDb;
    const std::string& FPath;
};

// Bound as a blob, so the bytes are kept as they are. SQLITE_TRANSIENT makes SQLite copy them,
// which lets callers pass a temporary such as LowerName(name). A null data pointer would bind
// NULL, which the NOT NULL columns refuse.
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_blob(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* s, int column) {
    // SQLite returns null for an empty blob as well as for NULL, and both become an empty string.
    // The pointer is good only until the next step, hence the copy.
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The song rows of one singer (when, path, member, title, length, key, tempo): those with a
// time are the history, the others the queue.
void ReadSongs(const TFile& file, sqlite3_stmt* songs, TSinger& s) {
    int code = SQLITE_OK;
    // Rows come by position, so the history and the queue each keep the order they were saved in.
    while ((code = sqlite3_step(songs)) == SQLITE_ROW) {
        TRotationSong song;
        song.path = ColumnText(songs, 1);
        song.member = ColumnText(songs, 2);
        song.title = ColumnText(songs, 3);
        song.lengthMs = sqlite3_column_int(songs, 4);
        song.key = sqlite3_column_int(songs, 5);
        song.tempo = sqlite3_column_int(songs, 6);
        if (sqlite3_column_type(songs, 0) == SQLITE_NULL)
            s.queue.push_back(std::move(song));
        else
            s.history.push_back({std::move(song), sqlite3_column_int64(songs, 0)});
    }
    // The loop also ends on an error; without this test a half-read list would pass for a whole
    // one.
    if (code != SQLITE_DONE) file.Fail("read");
}

// Reports failure through code instead of throwing, so that Open can word its own message. If
// there is no row, code keeps SQLITE_DONE, which callers comparing with SQLITE_OK take as a
// failure, and the value is -1.
int IntPragma(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* s = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    int value = -1;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(s);
        if (*code == SQLITE_ROW) {
            value = sqlite3_column_int(s, 0);
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return value;
}

// Reads all regulars, or with only set, those whose lowered name equals it; only must be lowered
// already. Songs are fetched just for the singers that are kept.
std::vector<TSinger> ReadSingers(sqlite3* db, const std::string& path, const std::string* only) {
    TFile file(db, path);
    std::vector<TSinger> singers;
    // Names are blobs and sort by byte, so "Zoe" comes before "ana".
    TStatement singer = file.Prepare("SELECT name, key, tempo FROM singer ORDER BY name");
    TStatement songs = file.Prepare(
        "SELECT sung, path, member, title, length, key, tempo FROM song WHERE singer = ?1"
        " ORDER BY position");
    int code = SQLITE_OK;
    while ((code = sqlite3_step(singer.get())) == SQLITE_ROW) {
        TSinger s;
        s.name = ColumnText(singer.get(), 0);
        if (only != nullptr && LowerName(s.name) != *only) continue;
        s.key = sqlite3_column_int(singer.get(), 1);
        s.tempo = sqlite3_column_int(singer.get(), 2);
        s.regular = true;
        // A statement that has been stepped takes no new binding until it is reset.
        sqlite3_reset(songs.get());
        BindText(songs.get(), 1, s.name);
        ReadSongs(file, songs.get(), s);
        singers.push_back(std::move(s));
    }
    if (code != SQLITE_DONE) file.Fail("read");
    return singers;
}

}  // namespace

std::string TRegularsStore::DefaultFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over and the home folder used: HOME if it is set, else
    // the one in the password database.
    if (data != nullptr && data[0] == '/') return std::string(data) + "/trovela";
    const char* home = std::getenv("HOME");
    std::string base;
    if (home != nullptr && home[0] != '\0') {
        base = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        base = pw->pw_dir;
    }
    return base + "/.local/share/trovela";
}

TRegularsStore::TRegularsStore(std::string file) : FFile(std::move(file)) {}

// Returns null only when the file is absent and create is false; every other trouble throws. The
// caller owns the connection and has to put it in a TDb.
sqlite3* TRegularsStore::Open(bool create) const {
    struct stat st {};
    const bool exists = ::stat(FFile.c_str(), &st) == 0;
    if (!exists && !create) return nullptr;
    if (exists && !S_ISREG(st.st_mode))
        throw ERegularsFile("The regulars' file " + FFile + " is not a file; it was left as it is.");
    if (!exists && !MakeFolders(FolderOf(FFile)))
        throw ERegularsFile("The folder of the regulars' file " + FFile + " could not be made.");

    sqlite3* raw = nullptr;
    // The create flag is left out for a file that was seen, so one that vanishes in between gives
    // an error, not a new empty file.
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    const int opened = sqlite3_open_v2(FFile.c_str(), &raw, flags, nullptr);
    // Taken over before the result is looked at: SQLite usually hands out a connection even when
    // opening fails, and that one has to be closed too.
    TDb db(raw);
    if (opened != SQLITE_OK)
        throw ERegularsFile("The regulars' file " + FFile + " could not be opened: " +
                            (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"));
    // Waits up to two seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db.get(), 2000);
    sqlite3_extended_result_codes(db.get(), 1);

    int version = 0;
    // An existing file of zero bytes skips the checks and is set up like a new one, with version
    // still 0.
    if (exists && st.st_size > 0) {
        // Looked at before anything is written: a damaged or foreign file stays as it is.
        int code = SQLITE_OK;
        // SQLite reads the file only when first asked something, so a file that is no database
        // shows itself here and not at the opening.
        const int id = IntPragma(db.get(), "PRAGMA application_id", &code);
        if (code != SQLITE_OK)
            throw ERegularsFile("The regulars' file " + FFile + " is damaged or not a database (" +
                                sqlite3_errstr(code) + "); it was left as it is.");
        if (id != kApplicationId)
            throw ERegularsFile("The file " + FFile +
                                " is not a regulars' file of Trovela; it was left as it is.");
        sqlite3_stmt* check = nullptr;
        // Stays as it is if the check cannot run, and so counts as damage.
        std::string verdict = "not checked";
        if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(check, 0);
            verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        // Finalized before the throw below, since this statement is not in a TStatement.
        sqlite3_finalize(check);
        if (verdict != "ok")
            throw ERegularsFile("The regulars' file " + FFile + " is damaged (" + verdict +
                                "); it was left as it is.");
        version = IntPragma(db.get(), "PRAGMA user_version", &code);
        if (code != SQLITE_OK || version > kSchemaVersion)
            throw ERegularsFile("The regulars' file " + FFile +
                                " was written by a newer Trovela; it was left as it is.");
    }
    TFile file(db.get(), FFile);
    // Off by default, set per connection, and without effect inside a transaction, so it has to
    // come before BEGIN. Without it, deleting a singer would leave the songs behind.
    file.Exec("PRAGMA foreign_keys=ON", "opened");
    // A new file gets every table; one of an older version the tables it lacks.
    if (version < kSchemaVersion) {
        // Takes the write lock at once. The tables and the version number become visible together
        // at COMMIT; if a step throws, closing the connection undoes them all and the file keeps
        // its old version.
        file.Exec("BEGIN IMMEDIATE", "written");
        file.Exec(kCreate, "written");
        // 1414682194 is kApplicationId, 0x54525652, in decimal.
        file.Exec("PRAGMA application_id=1414682194; PRAGMA user_version=2", "written");
        file.Exec("COMMIT", "written");
    }
    return db.release();
}

// No file means no regulars, not an error. Even this can write: Open adds the missing tables to a
// file of an older version.
std::vector<TSinger> TRegularsStore::Load() const {
    TDb db(Open(false));
    if (!db) return {};
    return ReadSingers(db.get(), FFile, nullptr);
}

// Gives nothing both when there is no file and when no name matches. Case is ignored for ASCII
// letters, as in Save and Remove.
std::optional<TSinger> TRegularsStore::Find(std::string_view name) const {
    TDb db(Open(false));
    if (!db) return std::nullopt;
    const std::string wanted = LowerName(name);
    std::vector<TSinger> found = ReadSingers(db.get(), FFile, &wanted);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

void TRegularsStore::Save(const TSinger& singer) {
    const std::string name = TrimmedName(singer.name);
    // Tested before Open, so a singer without a name does not cause a file to be made.
    if (name.empty()) throw ERegularsFile("A regular needs a name.");
    TDb db(Open(true));
    TFile file(db.get(), FFile);
    file.Exec("BEGIN IMMEDIATE", "written");
    try {
        // The same name in another case is the same regular.
        TStatement forget = file.Prepare("DELETE FROM singer WHERE lower(CAST(name AS TEXT)) = CAST(?1 AS TEXT)");
        // Deleting the singer takes the songs along by the cascade. The spelling of this save then
        // replaces the old one: saving "Ana" over "ANA" leaves a single "Ana".
        BindText(forget.get(), 1, LowerName(name));
        // lower() of SQLite folds ASCII only, as the rotation does.
        if (sqlite3_step(forget.get()) != SQLITE_DONE) file.Fail("written");
        // The singer goes in before the songs, whose foreign key needs the row to exist.
        TStatement add = file.Prepare("INSERT INTO singer(name, key, tempo) VALUES(?1, ?2, ?3)");
        BindText(add.get(), 1, name);
        sqlite3_bind_int(add.get(), 2, singer.key);
        sqlite3_bind_int(add.get(), 3, singer.tempo);
        if (sqlite3_step(add.get()) != SQLITE_DONE) file.Fail("written");
        TStatement song = file.Prepare(
            "INSERT INTO song(singer, position, sung, path, member, title, length, key, tempo)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // Counts through history and queue together: two sung and three queued songs get 0 to 4,
        // and only 0 and 1 have a time.
        int position = 0;
        auto put = [&](const TRotationSong& s, const std::int64_t* when) {
            // A reset keeps the earlier bindings. That is why a queued song binds NULL as its
            // time: otherwise the first one would take over the time of the last sung song.
            sqlite3_reset(song.get());
            BindText(song.get(), 1, name);
            sqlite3_bind_int(song.get(), 2, position++);
            if (when != nullptr)
                sqlite3_bind_int64(song.get(), 3, *when);
            else
                sqlite3_bind_null(song.get(), 3);
            BindText(song.get(), 4, s.path);
            BindText(song.get(), 5, s.member);
            BindText(song.get(), 6, s.title);
            sqlite3_bind_int(song.get(), 7, s.lengthMs);
            sqlite3_bind_int(song.get(), 8, s.key);
            sqlite3_bind_int(song.get(), 9, s.tempo);
            if (sqlite3_step(song.get()) != SQLITE_DONE) file.Fail("written");
        };
        for (const TSungSong& sung : singer.history) put(sung.song, &sung.when);
        for (const TRotationSong& queued : singer.queue) put(queued, nullptr);
        file.Exec("COMMIT", "written");
    } catch (...) {
        // The statements of the try block are already finalized here. The result is ignored,
        // because SQLite may have rolled back by itself, and the first error is the one to pass
        // on.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool TRegularsStore::Remove(std::string_view name) {
    TDb db(Open(false));
    if (!db) return false;
    TFile file(db.get(), FFile);
    // SQLite never finds a TEXT equal to a BLOB, so both the stored name and the bound one are
    // cast. One statement is a transaction of its own, the cascade included, so no BEGIN is
    // needed.
    TStatement forget = file.Prepare("DELETE FROM singer WHERE lower(CAST(name AS TEXT)) = CAST(?1 AS TEXT)");
    BindText(forget.get(), 1, LowerName(name));
    if (sqlite3_step(forget.get()) != SQLITE_DONE) file.Fail("written");
    // Counts the singers deleted and not the songs that went by cascade, so true means the name
    // was there.
    return sqlite3_changes(db.get()) > 0;
}

namespace {

// A song row of either table of songs; `owner` binds parameter 1.
void PutSong(const TFile& file, sqlite3_stmt* insert, const std::function<void()>& owner,
             int position, const TRotationSong& s, const std::int64_t* when) {
    sqlite3_reset(insert);
    // Called after the reset, since a binding made before it would be refused.
    owner();
    sqlite3_bind_int(insert, 2, position);
    if (when != nullptr)
        sqlite3_bind_int64(insert, 3, *when);
    else
        sqlite3_bind_null(insert, 3);
    BindText(insert, 4, s.path);
    BindText(insert, 5, s.member);
    BindText(insert, 6, s.title);
    sqlite3_bind_int(insert, 7, s.lengthMs);
    sqlite3_bind_int(insert, 8, s.key);
    sqlite3_bind_int(insert, 9, s.tempo);
    if (sqlite3_step(insert) != SQLITE_DONE) file.Fail("written");
}

}  // namespace

// Replaces the stored evening as a whole and leaves the regulars' tables alone.
void TRegularsStore::SaveEvening(const TRotation& rotation) {
    TDb db(Open(true));
    TFile file(db.get(), FFile);
    file.Exec("BEGIN IMMEDIATE", "written");
    try {
        file.Exec("DELETE FROM evening_song; DELETE FROM evening_singer; DELETE FROM evening",
                  "written");
        TStatement settings = file.Prepare("INSERT INTO evening(one, place) VALUES(1, ?1)");
        // LoadEvening reads 1 as CurrentRound and any other number as EndOfRotation. This row is
        // written even for a rotation without singers, and it is what marks an evening as saved.
        sqlite3_bind_int(settings.get(), 1,
                         rotation.NewSingerPlace() == TNewSingerPlace::CurrentRound ? 1 : 0);
        if (sqlite3_step(settings.get()) != SQLITE_DONE) file.Fail("written");
        TStatement singer = file.Prepare(
            "INSERT INTO evening_singer(position, name, key, tempo, active, skip, sang, regular)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        TStatement song = file.Prepare(
            "INSERT INTO evening_song(singer, position, sung, path, member, title, length, key,"
            " tempo) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // A singer's place in the rotation is the key the songs refer to, so names need not be
        // unique here.
        int place = 0;
        for (const TSinger& s : rotation.Singers()) {
            sqlite3_reset(singer.get());
            sqlite3_bind_int(singer.get(), 1, place);
            BindText(singer.get(), 2, s.name);
            sqlite3_bind_int(singer.get(), 3, s.key);
            sqlite3_bind_int(singer.get(), 4, s.tempo);
            sqlite3_bind_int(singer.get(), 5, s.active ? 1 : 0);
            sqlite3_bind_int(singer.get(), 6, s.skipTurn ? 1 : 0);
            sqlite3_bind_int(singer.get(), 7, s.sangThisRound ? 1 : 0);
            sqlite3_bind_int(singer.get(), 8, s.regular ? 1 : 0);
            if (sqlite3_step(singer.get()) != SQLITE_DONE) file.Fail("written");
            // Captures place by reference and is called only within this pass, so the songs get
            // this singer's number; place may go up only after the last of them.
            const auto owner = [&] { sqlite3_bind_int(song.get(), 1, place); };
            int position = 0;
            for (const TSungSong& sung : s.history)
                PutSong(file, song.get(), owner, position++, sung.song, &sung.when);
            for (const TRotationSong& queued : s.queue)
                PutSong(file, song.get(), owner, position++, queued, nullptr);
            ++place;
        }
        file.Exec("COMMIT", "written");
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Builds the evening from the settings, the singers by position and the songs of each. A file just
// brought up from version 1 has empty evening tables and gives nothing, the same as no file.
std::optional<TEvening> TRegularsStore::LoadEvening() const {
    TDb db(Open(false));
    if (!db) return std::nullopt;
    TFile file(db.get(), FFile);
    TStatement settings = file.Prepare("SELECT place FROM evening WHERE one = 1");
    const int found = sqlite3_step(settings.get());
    // No settings row means no evening was saved. An evening without singers has the row and comes
    // back with an empty list.
    if (found == SQLITE_DONE) return std::nullopt;
    if (found != SQLITE_ROW) file.Fail("read");
    TEvening evening;
    evening.place = sqlite3_column_int(settings.get(), 0) == 1 ? TNewSingerPlace::CurrentRound
                                                               : TNewSingerPlace::EndOfRotation;
    TStatement singer = file.Prepare(
        "SELECT position, name, key, tempo, active, skip, sang, regular FROM evening_singer"
        " ORDER BY position");
    TStatement songs = file.Prepare(
        "SELECT sung, path, member, title, length, key, tempo FROM evening_song"
        " WHERE singer = ?1 ORDER BY position");
    int code = SQLITE_OK;
    while ((code = sqlite3_step(singer.get())) == SQLITE_ROW) {
        TSinger s;
        // The stored number and not a count of the rows, because the songs are looked up by it.
        const int place = sqlite3_column_int(singer.get(), 0);
        s.name = ColumnText(singer.get(), 1);
        s.key = sqlite3_column_int(singer.get(), 2);
        s.tempo = sqlite3_column_int(singer.get(), 3);
        s.active = sqlite3_column_int(singer.get(), 4) != 0;
        s.skipTurn = sqlite3_column_int(singer.get(), 5) != 0;
        s.sangThisRound = sqlite3_column_int(singer.get(), 6) != 0;
        s.regular = sqlite3_column_int(singer.get(), 7) != 0;
        sqlite3_reset(songs.get());
        sqlite3_bind_int(songs.get(), 1, place);
        ReadSongs(file, songs.get(), s);
        evening.singers.push_back(std::move(s));
    }
    // An error in the middle throws, so a shortened rotation is never returned as the full one.
    if (code != SQLITE_DONE) file.Fail("read");
    return evening;
}

}  // namespace trovela
