#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rotation/rotation.h"

struct sqlite3;

namespace trovela {

// The regulars' file cannot be used: damaged, not a regulars' file, or not readable. The
// message names the file and says it was left as it is.
class ERegularsFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The evening under way as it was kept: the singers in rotation order with their round,
// skip and active states, queues, keys and history, and the place of new singers.
struct TEvening {
    std::vector<TSinger> singers;
    TNewSingerPlace place = TNewSingerPlace::EndOfRotation;
};

// The regulars of the karaoke evenings: singers kept with their key, their queue (with each
// song's key and tempo offset) and what they sang, in an SQLite file, which also keeps the
// evening under way. Every save is one
// transaction, so a singer is in the file as they were before or as they are now, never
// half written. A file that is damaged or holds something else is refused with a clear
// message and never written to.
//
// Threads: UI thread only; each call opens and closes the file, so several programs may
// share it.
class TRegularsStore {
  public:
    static constexpr const char* kFileName = "regulars.sqlite";
    // $XDG_DATA_HOME/trovela, else ~/.local/share/trovela.
    static std::string DefaultFolder();

    // The file itself; its folder is made (mode 0700) when a save needs it.
    explicit TRegularsStore(std::string file);
    const std::string& File() const { return FFile; }

    // Every regular, by name; none when the file does not exist yet. Throws ERegularsFile.
    std::vector<TSinger> Load() const;
    // The regular of that name (ASCII case ignored), if kept.
    std::optional<TSinger> Find(std::string_view name) const;
    // Saves the singer (replacing a regular of the same name) in one transaction. The
    // singer's skip and round state belong to the evening and are not kept.
    void Save(const TSinger& singer);
    // Forgets a regular; false when there was none of that name.
    bool Remove(std::string_view name);

    // The evening under way, kept in tables of its own so that the next start finds it
    // again: the whole rotation replaces the one kept, in one transaction.
    void SaveEvening(const TRotation& rotation);
    // The evening kept; none when there is no file or no evening was saved in it.
    std::optional<TEvening> LoadEvening() const;

  private:
    // Opens the file, checking it is a regulars' file in good order; `create` makes it when
    // missing, else a missing file gives nullptr.
    sqlite3* Open(bool create) const;

    std::string FFile;
};

}  // namespace trovela
