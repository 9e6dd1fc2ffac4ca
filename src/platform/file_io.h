#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace trovela {

// A path given where data is read names something else than a regular file (a named pipe,
// a device, a folder, a socket): "Unable to open <path>: it is a named pipe, not a file".
class ENotRegularFile : public EFOpenError {
  public:
    using EFOpenError::EFOpenError;
};

// A file larger than its reader takes: "Unable to open <path>: the file is too large ...".
class EFileTooLarge : public EFOpenError {
  public:
    using EFOpenError::EFOpenError;
};

// The most ReadWholeFile reads: far beyond any song, settings, lyric or list file, and small
// enough that a huge or sparse file is refused instead of filling the memory.
inline constexpr std::uint64_t kDefaultReadLimit = std::uint64_t{256} << 20;

// A file opened for reading as data. Opening never waits (a named pipe without a writer would
// block an ordinary open forever) and takes only a regular file, so every reader built on it
// refuses pipes, devices and folders at once with a clear error, and refuses a file larger
// than the caller's limit before reading any of it.
// Threads: one thread at a time.
class TDataFile {
  public:
    // Throws EFOpenError "Unable to open <path>" when the file is missing (with the system's
    // reason appended for any other failure), ENotRegularFile, or EFileTooLarge when the file
    // holds more than `maxBytes`.
    TDataFile(const std::string& path, std::uint64_t maxBytes);
    ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    const std::string& Path() const { return FPath; }
    // The size when the file was opened.
    std::uint64_t Size() const { return FSize; }
    std::uint64_t Position() const { return FPosition; }
    // Reads up to `count` bytes at the current position; fewer only at the end of the file.
    // Throws EFOpenError on a read error.
    std::size_t Read(void* buffer, std::size_t count);
    // The rest of the file from the current position. Throws EFileTooLarge when the file has
    // grown past the limit since it was opened.
    std::vector<std::uint8_t> ReadRest();

  private:
    [[noreturn]] void ThrowTooLarge() const;

    std::string FPath;
    std::uint64_t FLimit;
    std::uint64_t FSize = 0;
    std::uint64_t FPosition = 0;
    int FFd = -1;
};

// Reads a whole file as data (see TDataFile): at most `maxBytes`.
std::vector<std::uint8_t> ReadFileAsData(const std::string& path, std::uint64_t maxBytes);

// Reads a whole file as data, at most kDefaultReadLimit bytes; throws EFOpenError "Unable to
// open <path>" (or ENotRegularFile, EFileTooLarge, both EFOpenError) when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Replaces (or creates) a file so that a failed write never destroys the old one:
// the bytes go to a temporary file beside it, are flushed, and renamed over it.
// Throws EFCreateError "Unable to create <path>" on any failure.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace trovela
