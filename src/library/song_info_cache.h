#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace trovela {

// The key of a song file's information: its path (for an archive member, the archive's path
// and the member's name) with the size and modification time of that file. A changed file
// no longer matches and is read again.
struct SongInfoKey {
    std::string path;
    std::string member;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// Title, artist and size as ReadSongInfo found them.
struct CachedSongInfo {
    std::string title;
    std::string artist;
    std::optional<std::int32_t> size;
};

// The titles and artists already read, kept in an SQLite file so that a folder opened again
// shows its titles at once, and the text encodings the user chose for songs. The files stay the
// only source of truth: an entry is used only while the file's size and modification time are those
// it was read with.
//
// The cache never gets in the way: a folder that cannot be made, a locked, damaged or foreign
// database is dropped and made anew, or, failing that, the cache does nothing. Writes are
// gathered into transactions (committed every few hundred rows, after half a second, on Flush
// and when the object goes). Every statement is prepared with bound values.
//
// One object is used by one thread (the background reader has its own, the command-line
// tool its own); several objects, also in several processes, may share the file.
class SongInfoCache {
  public:
    // The folder of the cache: $XDG_CACHE_HOME/trovela, else ~/.cache/trovela.
    static std::string DefaultFolder();
    static constexpr const char* kFileName = "song-info.sqlite";

    // Opens (or makes) the cache file in `folder` (made with mode 0700 when missing).
    explicit SongInfoCache(const std::string& folder = DefaultFolder());
    ~SongInfoCache();
    SongInfoCache(const SongInfoCache&) = delete;
    SongInfoCache& operator=(const SongInfoCache&) = delete;

    // False when the cache could not be opened at all; it then finds nothing and keeps nothing.
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& FilePath() const { return file_; }

    std::optional<CachedSongInfo> Find(const SongInfoKey& key);
    void Store(const SongInfoKey& key, const CachedSongInfo& info);
    // Commits what was stored.
    void Flush();

    // The text encoding the user chose for a song file (path, and the member's name for an
    // archive member, "" otherwise): an iconv name, or "" when none was chosen. Kept by
    // file whatever its size and date. Paths are stored as their bytes.
    std::string FindEncoding(const std::string& path, const std::string& member);
    // Remembers the choice ("" forgets it), committed at once; false when it could not be.
    bool StoreEncoding(const std::string& path, const std::string& member,
                       const std::string& charset);

    // The key of a file as it is now on disk (for a member, its archive); none when the file
    // cannot be looked at.
    static std::optional<SongInfoKey> KeyOf(const std::string& path, const std::string& member);

  private:
    bool Open();
    bool OpenFile();
    void Close();
    // Drops a damaged or foreign file and makes a fresh one; false when even that fails.
    bool Rebuild();
    // After a failed step: rebuilds the cache when the file is damaged.
    void Failed(int code);
    bool Begin();

    std::string folder_;
    std::string file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* store_ = nullptr;
    sqlite3_stmt* findEncoding_ = nullptr;
    sqlite3_stmt* storeEncoding_ = nullptr;
    sqlite3_stmt* forgetEncoding_ = nullptr;
    int pending_ = 0;
    std::chrono::steady_clock::time_point begun_{};
};

}  // namespace trovela
