#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace trovela {

// A path given where data is read names something else than a regular file (a named pipe,
// a device, a folder, a socket): "Unable to open <path>: it is a named pipe, not a file".
// A file descriptor closed when it goes out of scope. Any thread.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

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
    // The same, appended to `bytes` (after a head read into them), without a second copy.
    void AppendRest(std::vector<std::uint8_t>& bytes);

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

// Writes a file so that a failed or interrupted write never destroys the old one: the bytes
// go to a temporary file beside it, are flushed, and the temporary is renamed over it.
// - A symbolic link is followed: the file it names is replaced (its temporary beside that
//   file) and the link stays a link.
// - A path naming something else than a regular file (a folder, a device, a pipe) is refused.
// - Temporaries of the same file left by an earlier save that was killed are removed; a
//   temporary still held by a live writer (it keeps an flock on it) is left alone.
// - The replaced file keeps its permissions; a new file gets 0666 less the umask.
// Throws EFCreateError "Unable to create <path>" (with the reason) on any failure.
// Threads: one thread per object; separate objects may write separate files at once.
class TAtomicFileWriter {
  public:
    explicit TAtomicFileWriter(const std::string& path);
    // Without Commit the temporary is removed and the old file stays as it was.
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Appends bytes at the end of what was written.
    void Write(const void* bytes, std::size_t count);
    // Overwrites bytes already written (a header whose sizes are known only at the end).
    void WriteAt(std::uint64_t offset, const void* bytes, std::size_t count);
    std::uint64_t Size() const { return FSize; }
    // Flushes the temporary and renames it over the file.
    void Commit();

    // The file that is replaced: the path, or what its symbolic links lead to.
    const std::string& Target() const { return FTarget; }
    const std::string& TemporaryPath() const { return FTemporary; }

  private:
    [[noreturn]] void Fail(const std::string& reason);

    std::string FPath;
    std::string FTarget;
    std::string FTemporary;
    std::uint64_t FSize = 0;
    int FFd = -1;
    bool FCommitted = false;
};

// The temporary name TAtomicFileWriter gives a file of this name in the same folder, before
// its six random characters: ".<name>.trovela-". Stale temporaries carry it.
std::string AtomicTemporaryPrefix(const std::string& fileName);

// Replaces (or creates) a file atomically with these bytes (see TAtomicFileWriter).
// Throws EFCreateError "Unable to create <path>" on any failure.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace trovela
