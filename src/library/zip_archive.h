#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

struct zip;
struct zip_source;

namespace trovela {

// A zip archive that cannot be opened, read or updated; the message names the archive
// (and the member) and gives the reason.
class EZipError : public Exception {
  public:
    using Exception::Exception;
};

// One member of an archive's directory.
struct ZipMember {
    std::string name;        // the name's bytes as stored in the archive ("/" separated)
    std::uint64_t size = 0;  // uncompressed size
};

// A zip archive through libzip: its directory, its comment, reading and extracting
// members, and updates (comment, added files, deleted members) written by Commit. libzip
// writes the new archive to a temporary file beside the old one and renames it over it, so
// a failed update leaves the old archive whole.
//
// Names and the comment are the raw bytes of the archive (no character-set guessing): the
// library's text rules apply to them like to any other song text.
//
// One object is used by one thread at a time; separate objects on separate threads are fine.
class ZipArchive {
  public:
    // Opens an archive for reading; throws EZipError.
    static ZipArchive Open(const std::string& path);
    // Opens an archive to change it (it must exist); throws EZipError.
    static ZipArchive OpenForUpdate(const std::string& path);
    // Reads an archive held in memory (the bytes must outlive the object); throws EZipError.
    static ZipArchive FromBytes(std::span<const std::uint8_t> bytes);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    // Discards uncommitted changes.
    ~ZipArchive();

    const std::string& Path() const { return path_; }
    // The directory, in archive order.
    const std::vector<ZipMember>& Members() const { return members_; }
    // The index of a member by its exact name.
    std::optional<std::size_t> Locate(std::string_view name) const;

    // The archive's comment (empty when it has none).
    std::string Comment() const;

    // Up to `limit` bytes from the start of a member; fewer when it is shorter.
    std::vector<std::uint8_t> ReadMember(std::size_t index, std::size_t limit) const;
    // The last `count` bytes of a member (the whole member when it is shorter). Reads the
    // member through, keeping only its tail.
    std::vector<std::uint8_t> ReadMemberTail(std::size_t index, std::size_t count) const;
    // Writes a member into the file `destination` (through a temporary file renamed over it,
    // so a reader of an older copy is not disturbed). The file gets mode 0600.
    void ExtractMember(std::size_t index, const std::string& destination) const;

    // Changes, written by Commit.
    void SetComment(std::string_view comment);
    // Adds (or replaces) the member `name` with the content of the file `source`.
    void AddFile(const std::string& name, const std::string& source);
    void DeleteMember(std::size_t index);
    // Writes the archive with the changes; throws EZipError and leaves the old file whole
    // when that fails. The object is closed afterwards.
    void Commit();

  private:
    ZipArchive(struct zip* archive, std::string path);
    void ReadDirectory();
    [[noreturn]] void Fail(const std::string& what) const;
    struct zip* Handle() const;

    struct zip* archive_ = nullptr;
    std::string path_;
    std::vector<ZipMember> members_;
};

}  // namespace trovela
