/*
 * Keeps song titles and chosen text encodings in two SQLite tables, both keyed by path and member
 * name. Construction either ends with the database open and all statements prepared, or with a
 * null handle that turns the lookups and stores into no-ops. Title rows are gathered into a shared
 * write transaction tracked by a row count and a start time, while an encoding choice first
 * flushes that transaction and is then written on its own. Errors from running statements go
 * through one handler, which replaces the file only when the code means damage.
 */
#include "library/song_info_cache.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace trovela {

namespace {

// 1: titles and artists; 2: adds the encodings chosen for songs (a version 1 file is
// upgraded in place, its rows kept).
constexpr int kSchemaVersion = 2;
// Either limit ends a transaction. Rows not yet committed are lost in a crash, and the open
// transaction keeps other writers of the file waiting, so both limits stay small. No timer runs:
// Store checks both, Find only the age.
constexpr int kRowsPerTransaction = 256;
constexpr auto kTransactionAge = std::chrono::milliseconds(500);

// Path and member are blobs, so they are compared byte by byte and need not be valid UTF-8. A
// plain file has an empty member, which is bound as a zero-length blob and so satisfies NOT NULL.
// Only entry_size may be NULL, meaning that the reader found no size.
const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS song_info("
    " path BLOB NOT NULL, member BLOB NOT NULL, size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL, title BLOB NOT NULL, artist BLOB NOT NULL,"
    " entry_size INTEGER, PRIMARY KEY(path, member)) WITHOUT ROWID";
// The user's choice of text encoding for a song file, kept whatever the file's size and date:
// a retagged file is still in the same code page.
const char* const kCreateEncoding =
    "CREATE TABLE IF NOT EXISTS song_encoding("
    " path BLOB NOT NULL, member BLOB NOT NULL, charset TEXT NOT NULL,"
    " PRIMARY KEY(path, member)) WITHOUT ROWID";
const char* const kFindEncoding =
    "SELECT charset FROM song_encoding WHERE path = ?1 AND member = ?2";
const char* const kStoreEncoding =
    "INSERT OR REPLACE INTO song_encoding(path, member, charset) VALUES(?1, ?2, ?3)";
const char* const kForgetEncoding = "DELETE FROM song_encoding WHERE path = ?1 AND member = ?2";
// Find reads these columns by position, 0 to 4, so their order must match it.
const char* const kFind =
    "SELECT size, mtime_ns, title, artist, entry_size FROM song_info"
    " WHERE path = ?1 AND member = ?2";
const char* const kStore =
    "INSERT OR REPLACE INTO song_info(path, member, size, mtime_ns, title, artist, entry_size)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Extended result codes carry the primary code in the low eight bits: 267 (SQLITE_CORRUPT_VTAB) &
// 0xFF gives 11, SQLITE_CORRUPT. A busy database or a full disk does not count as damage, so the
// file survives those.
bool IsDamage(int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA ||
           primary == SQLITE_FORMAT;
}

// Makes each parent in turn: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the leading
// slash, which would give an empty name. EEXIST is accepted for a plain file too, so the final
// stat makes sure the last part really is a folder.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies the bytes out, since SQLite's pointer is valid only until the statement is stepped, reset
// or finalized. A zero-length blob comes back as a null pointer and gives an empty string.
std::string BlobText(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string SongInfoCache::DefaultFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/trovela";
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored like a relative XDG_CACHE_HOME, and the user database is asked
    // instead. If that fails too, the empty result leaves the cache closed.
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
            base = user->pw_dir;
    }
    if (base.empty()) return {};
    return base + "/.cache/trovela";
}

SongInfoCache::SongInfoCache(const std::string& folder) : folder_(folder) {
    if (!folder_.empty()) file_ = folder_ + "/" + kFileName;
    if (!Open()) Close();
}

SongInfoCache::~SongInfoCache() {
    // Must come before Close: closing the connection with a transaction open would roll the
    // gathered rows back.
    Flush();
    Close();
}

// On failure this may leave a handle and some statements behind, as SQLite usually hands out a
// handle even when opening fails. Callers must run Close afterwards; Rebuild begins with it.
bool SongInfoCache::OpenFile() {
    if (sqlite3_open_v2(file_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    // Waits up to two seconds for another connection's lock before a call reports busy.
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_extended_result_codes(db_, 1);
    // A cache: losing the last transactions on a power cut only costs a re-read.
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK)
        return false;
    int found = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    // An unknown layout (damage, or a later program's file) starts anew; an older one is
    // brought up to date.
    if (found < 0 || found > kSchemaVersion) return false;
    // A new file reports version 0 and takes the same path as version 1. IF NOT EXISTS keeps a
    // table that is already there, and the single transaction makes tables and version number
    // appear together. Version 3 would already have been refused above.
    if (found < kSchemaVersion) {
        const std::string upgrade =
            std::string("BEGIN IMMEDIATE; ") + kCreate + "; " + kCreateEncoding +
            "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
        if (sqlite3_exec(db_, upgrade.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // sqlite3_exec stops at the first error, which can leave the BEGIN open.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    const auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) ==
               SQLITE_OK;
    };
    // Stops at the first failure; statements not reached stay null, which Close can finalize
    // without harm.
    return prepare(kFind, &find_) && prepare(kStore, &store_) &&
           prepare(kFindEncoding, &findEncoding_) && prepare(kStoreEncoding, &storeEncoding_) &&
           prepare(kForgetEncoding, &forgetEncoding_);
}

bool SongInfoCache::Open() {
    if (file_.empty() || !MakeFolders(folder_)) return false;
    if (OpenFile()) return true;
    return Rebuild();
}

// Finalizes the statements before the connection they belong to. Everything is set back to null or
// zero, so a second call does nothing. Rows still pending are dropped.
void SongInfoCache::Close() {
    for (sqlite3_stmt** statement :
         {&find_, &store_, &findEncoding_, &storeEncoding_, &forgetEncoding_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    pending_ = 0;
}

bool SongInfoCache::Rebuild() {
    Close();
    // The side files must go along with the database, or an old log could be taken for part of the
    // new file. The encodings stored in the file go too. Unlink errors are ignored, since some of
    // these files usually do not exist.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((file_ + suffix).c_str());
    if (OpenFile()) return true;
    Close();
    return false;
}

// A rebuild finalizes all statements and may leave db_ null, so callers must be done with a
// statement before calling this. For other codes the cache stays as it is and just the failed
// operation is lost.
void SongInfoCache::Failed(int code) {
    if (IsDamage(code)) Rebuild();
}

bool SongInfoCache::Begin() {
    // Rows are pending, so their transaction is open and the new row joins it; begun_ keeps the
    // time of the first.
    if (pending_ > 0) return true;
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows up here and not
    // at the first insert.
    int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        Failed(code);
        return false;
    }
    begun_ = std::chrono::steady_clock::now();
    return true;
}

std::optional<CachedSongInfo> SongInfoCache::Find(const SongInfoKey& key) {
    if (db_ == nullptr) return std::nullopt;
    if (pending_ > 0 && std::chrono::steady_clock::now() - begun_ >= kTransactionAge) Flush();
    sqlite3_reset(find_);
    sqlite3_bind_blob(find_, 1, key.path.data(), static_cast<int>(key.path.size()), SQLITE_STATIC);
    sqlite3_bind_blob(find_, 2, key.member.data(), static_cast<int>(key.member.size()),
                      SQLITE_STATIC);
    // The primary key allows at most one row, so a single step is enough. The key is bound without
    // a copy and has to live until then.
    int code = sqlite3_step(find_);
    std::optional<CachedSongInfo> found;
    if (code == SQLITE_ROW) {
        // A row for an older state of the file counts as not found. It stays in the table until
        // Store replaces it under the same path and member.
        if (sqlite3_column_int64(find_, 0) == key.size &&
            sqlite3_column_int64(find_, 1) == key.mtimeNs) {
            CachedSongInfo info;
            info.title = BlobText(find_, 2);
            info.artist = BlobText(find_, 3);
            if (sqlite3_column_type(find_, 4) != SQLITE_NULL)
                info.size = static_cast<std::int32_t>(sqlite3_column_int64(find_, 4));
            found = std::move(info);
        }
    } else if (code != SQLITE_DONE) {
        sqlite3_reset(find_);
        Failed(code);
        return std::nullopt;
    }
    // Ends the read, so that the statement does not hold on to its view of the database between
    // calls.
    sqlite3_reset(find_);
    return found;
}

void SongInfoCache::Store(const SongInfoKey& key, const CachedSongInfo& info) {
    if (db_ == nullptr || !Begin()) return;
    sqlite3_reset(store_);
    sqlite3_bind_blob(store_, 1, key.path.data(), static_cast<int>(key.path.size()), SQLITE_STATIC);
    sqlite3_bind_blob(store_, 2, key.member.data(), static_cast<int>(key.member.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(store_, 3, key.size);
    sqlite3_bind_int64(store_, 4, key.mtimeNs);
    sqlite3_bind_blob(store_, 5, info.title.data(), static_cast<int>(info.title.size()),
                      SQLITE_STATIC);
    sqlite3_bind_blob(store_, 6, info.artist.data(), static_cast<int>(info.artist.size()),
                      SQLITE_STATIC);
    if (info.size)
        sqlite3_bind_int64(store_, 7, *info.size);
    else
        sqlite3_bind_null(store_, 7);
    int code = sqlite3_step(store_);
    sqlite3_reset(store_);
    // The bindings point into the caller's strings, which may be gone after this call.
    sqlite3_clear_bindings(store_);
    if (code != SQLITE_DONE) {
        Failed(code);
        return;
    }
    // The 256th row brings the count to the limit and is committed along with the 255 before it.
    ++pending_;
    if (pending_ >= kRowsPerTransaction ||
        std::chrono::steady_clock::now() - begun_ >= kTransactionAge)
        Flush();
}

void SongInfoCache::Flush() {
    if (db_ == nullptr || pending_ == 0) return;
    int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // Cleared before the result is looked at: if the commit fails, its rows are rolled back and
    // not tried again. Those songs simply miss in the cache later.
    pending_ = 0;
    if (code != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Failed(code);
    }
}

// An empty result means no choice was stored, or that the cache is closed or the lookup failed;
// callers cannot tell these apart.
std::string SongInfoCache::FindEncoding(const std::string& path, const std::string& member) {
    if (db_ == nullptr) return {};
    sqlite3_reset(findEncoding_);
    sqlite3_bind_blob(findEncoding_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    sqlite3_bind_blob(findEncoding_, 2, member.data(), static_cast<int>(member.size()),
                      SQLITE_STATIC);
    const int code = sqlite3_step(findEncoding_);
    std::string charset;
    if (code == SQLITE_ROW) charset = BlobText(findEncoding_, 0);
    sqlite3_reset(findEncoding_);
    if (code != SQLITE_ROW && code != SQLITE_DONE) Failed(code);
    return charset;
}

bool SongInfoCache::StoreEncoding(const std::string& path, const std::string& member,
                                  const std::string& charset) {
    if (db_ == nullptr) return false;
    // A choice is rare and must outlive a crash: it is committed at once, after the rows
    // already gathered.
    Flush();
    // Both statements take path and member as parameters 1 and 2; only the storing one has a
    // third. Forgetting a choice that was never made also ends in SQLITE_DONE and returns true.
    sqlite3_stmt* statement = charset.empty() ? forgetEncoding_ : storeEncoding_;
    sqlite3_reset(statement);
    sqlite3_bind_blob(statement, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, member.data(), static_cast<int>(member.size()), SQLITE_STATIC);
    if (!charset.empty())
        sqlite3_bind_text(statement, 3, charset.data(), static_cast<int>(charset.size()),
                          SQLITE_STATIC);
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code != SQLITE_DONE) {
        Failed(code);
        return false;
    }
    return true;
}

std::optional<SongInfoKey> SongInfoCache::KeyOf(const std::string& path,
                                                const std::string& member) {
    struct stat st {};
    // stat follows symbolic links, so a link is keyed under its own path with the size and time of
    // its target.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    SongInfoKey key;
    key.path = path;
    key.member = member;
    key.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are joined into one number: 1700000000 s and 5 ns give
    // 1700000000000000005, which fits in 64 bits. Two changes within one second can thus still be
    // told apart.
    key.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                  static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return key;
}

}  // namespace trovela
