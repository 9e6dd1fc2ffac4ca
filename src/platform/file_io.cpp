#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace trovela {

namespace {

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

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// "Unable to open <path>" alone for a missing file (the message users and scripts know),
// with the system's reason for anything else (permission denied, an I/O error).
[[noreturn]] void ThrowOpenError(const std::string& path, int error) {
    if (error == ENOENT) throw EFOpenError("Unable to open " + path);
    throw EFOpenError("Unable to open " + path + ": " + SystemReason(error));
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

[[noreturn]] void ThrowNotRegular(const std::string& path, mode_t mode) {
    const std::string kind = KindOf(mode);
    if (kind == "not a regular file")
        throw ENotRegularFile("Unable to open " + path + ": it is not a regular file");
    throw ENotRegularFile("Unable to open " + path + ": it is " + kind + ", not a file");
}

std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// ---- reading -------------------------------------------------------------------------------

TDataFile::TDataFile(const std::string& path, std::uint64_t maxBytes)
    : FPath(path), FLimit(maxBytes) {
    // What the path names is checked before opening it, so a device is never opened at all;
    // the descriptor is checked again below, as the path may change in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ThrowOpenError(path, errno);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(path, st.st_mode);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) ThrowOpenError(path, errno);
    if (::fstat(fd.get(), &st) != 0) ThrowOpenError(path, errno);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(path, st.st_mode);
    FSize = static_cast<std::uint64_t>(st.st_size);
    if (FSize > FLimit) ThrowTooLarge();
    FFd = fd.release();
}

TDataFile::~TDataFile() {
    if (FFd >= 0) ::close(FFd);
}

void TDataFile::ThrowTooLarge() const {
    throw EFileTooLarge("Unable to open " + FPath + ": the file is too large (over " +
                        SizeText(FLimit) + ")");
}

std::size_t TDataFile::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(FFd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOpenError(FPath, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    FPosition += done;
    return done;
}

std::vector<std::uint8_t> TDataFile::ReadRest() {
    const std::uint64_t expected = FSize > FPosition ? FSize - FPosition : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(expected));
    bytes.resize(Read(bytes.data(), bytes.size()));
    // A file that grew since it was opened is read on, within the limit.
    std::uint8_t more[65536];
    for (;;) {
        const std::size_t n = Read(more, sizeof more);
        if (n == 0) break;
        if (FPosition > FLimit) ThrowTooLarge();
        bytes.insert(bytes.end(), more, more + n);
    }
    return bytes;
}

std::vector<std::uint8_t> ReadFileAsData(const std::string& path, std::uint64_t maxBytes) {
    TDataFile file(path, maxBytes);
    return file.ReadRest();
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    return ReadFileAsData(path, kDefaultReadLimit);
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string temp = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0) throw EFCreateError("Unable to create " + path);
    auto fail = [&]() {
        ::unlink(temp.c_str());
        throw EFCreateError("Unable to create " + path);
    };
    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd.get(), st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.get(), 0666 & ~mask);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) fail();
    if (::close(fd.release()) != 0) fail();
    if (::rename(temp.c_str(), path.c_str()) != 0) fail();
}

}  // namespace trovela
