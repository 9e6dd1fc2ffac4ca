#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace trovela {

// A registry operation that cannot be done: writing into a key that does not exist, or a
// settings file whose text is not a registry export.
class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

// The per-user settings tree: keys holding sub-keys and typed values (32-bit integers, texts,
// binary blocks), as the program's windows expect of a registry. Key and value names compare
// without regard to ASCII case and keep the spelling they were created with; sub-keys list in
// name order, values in the order they were first written.
//
// Key paths are relative to the program's own root (HKEY_CURRENT_USER\Software\Trovela) and
// separate their parts with "\" ("Zora\Zora", "Kara"); empty parts are ignored, so "\Kara\"
// is "Kara". The empty path is the root itself, which always exists.
//
// The tree lives in memory; LoadRegistryFile and Save move it to and from a REGEDIT4-style
// text file. Not thread-safe: only the user-interface thread uses it.
class RegistryStore {
  public:
    enum class ValueType : std::uint8_t { Integer, Text, Binary };

    RegistryStore();
    ~RegistryStore();
    RegistryStore(RegistryStore&&) noexcept;
    RegistryStore& operator=(RegistryStore&&) noexcept;
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    bool KeyExists(std::string_view key) const;
    // Creates the key and every missing key above it; an existing key is left as it is.
    // Keys nest at most 512 levels deep, as in the registry; deeper throws ERegistryException.
    void CreateKey(std::string_view key);
    // Deletes the key with all its sub-keys and values. False when it did not exist. The root
    // cannot be deleted: deleting it empties it.
    bool DeleteKey(std::string_view key);
    std::vector<std::string> SubKeyNames(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

    bool ValueExists(std::string_view key, std::string_view name) const;
    std::optional<ValueType> TypeOf(std::string_view key, std::string_view name) const;

    // Each reader gives nothing when the key or the value is missing or the value has another
    // type; callers decide what a missing value means (most groups stop reading there).
    std::optional<std::int32_t> ReadInteger(std::string_view key, std::string_view name) const;
    std::optional<std::string> ReadText(std::string_view key, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view key,
                                                        std::string_view name) const;

    // Writers replace a value of the same name whatever its type. The key must exist (as an
    // opened registry key must): writing into a missing key throws ERegistryException.
    void WriteInteger(std::string_view key, std::string_view name, std::int32_t value);
    void WriteText(std::string_view key, std::string_view name, std::string_view value);
    void WriteBinary(std::string_view key, std::string_view name,
                     std::span<const std::uint8_t> value);
    bool DeleteValue(std::string_view key, std::string_view name);

    // The whole tree as a REGEDIT4 export below HKEY_CURRENT_USER\Software\Trovela.
    std::string ToRegText() const;
    // Parses such an export. Keys outside the program's root are skipped; anything that is
    // not a registry export throws ERegistryException naming the line.
    static RegistryStore FromRegText(std::string_view text);

    // The file this store was loaded from and is saved to (empty: not bound to a file).
    const std::string& FilePath() const { return filePath_; }
    void SetFilePath(std::string path) { filePath_ = std::move(path); }
    // Writes the tree to FilePath() atomically, creating its folder (mode 0700) when missing.
    // Throws EFCreateError when the file cannot be written; the old file then stays whole.
    void Save() const;
    // A settings file that exists but could not be read is never replaced by this store:
    // Save then throws EFCreateError saying why, and the file stays as it is.
    void KeepFileUnwritten(std::string why) { keepFileWhy_ = std::move(why); }
    bool FileKeptUnwritten() const { return !keepFileWhy_.empty(); }

  private:
    struct Key;
    Key* Find(std::string_view key) const;
    Key& FindForWrite(std::string_view key, std::string_view name);

    std::unique_ptr<Key> root_;
    std::string filePath_;
    std::string keepFileWhy_;
};

// What LoadRegistryFile found.
enum class RegistryFileState : std::uint8_t {
    Loaded,      // the file was read
    Missing,     // no file yet: a first start
    SetAside,    // the file was read and is damaged; it was renamed to <file>.bad
    Unreadable,  // it could not be read, or a damaged one could not be moved: left as it is
};

struct RegistryLoadResult {
    RegistryStore store;
    RegistryFileState state;
    std::string why;  // Unreadable: the reason, naming the file
};

// The settings file: registry.reg in $TROVELA_CONFIG_DIR, else $XDG_CONFIG_HOME/trovela, else
// ~/.config/trovela (relative values of the variables are ignored, as the XDG rules ask).
std::string DefaultRegistryPath();

// Loads the settings file into a store bound to that path. Never throws for a bad file: the
// program then starts on defaults. A file that was read and is damaged (or larger than any
// settings file) is kept aside for the user to inspect; one that cannot be read is not
// touched, neither now nor by a later save. A named pipe is refused without waiting.
RegistryLoadResult LoadRegistryFile(const std::string& path);

}  // namespace trovela
