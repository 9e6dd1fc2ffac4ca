#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace trovela {

namespace {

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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    std::vector<std::uint8_t> bytes;
    AppendRest(bytes);
    return bytes;
}

void TDataFile::AppendRest(std::vector<std::uint8_t>& bytes) {
    const std::size_t start = bytes.size();
    const std::uint64_t expected = FSize > FPosition ? FSize - FPosition : 0;
    bytes.resize(start + static_cast<std::size_t>(expected));
    bytes.resize(start + Read(bytes.data() + start, bytes.size() - start));
    // A file that grew since it was opened is read on, within the limit.
    std::uint8_t more[65536];
    for (;;) {
        const std::size_t n = Read(more, sizeof more);
        if (n == 0) break;
        if (FPosition > FLimit) ThrowTooLarge();
        bytes.insert(bytes.end(), more, more + n);
    }
}

std::vector<std::uint8_t> ReadFileAsData(const std::string& path, std::uint64_t maxBytes) {
    TDataFile file(path, maxBytes);
    return file.ReadRest();
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    return ReadFileAsData(path, kDefaultReadLimit);
}

// ---- writing -------------------------------------------------------------------------------

namespace {

// Follows symbolic links to the file they finally name (which need not exist yet). Links in
// the folders above do not matter: the temporary goes into the same folder either way.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            throw EFCreateError("Unable to create " + path + ": its link cannot be read");
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    throw EFCreateError("Unable to create " + path + ": " + SystemReason(ELOOP));
}

bool IsTemporaryName(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(
        entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
}

// A save killed between creating its temporary and renaming it leaves the temporary behind.
// A live writer holds an flock on its temporary for as long as it writes, and the lock dies
// with its process: a temporary whose lock can be taken belongs to nobody any more.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return;
    DIR* listing = ::fdopendir(::dup(dir.get()));
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (IsTemporaryName(name, prefix)) stale.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : stale) {
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        FileDescriptor fd(::openat(dir.get(), name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(dir.get(), name.c_str(), 0);
    }
}

std::atomic<std::uint64_t> gTemporaryCounter{0};

// Six characters of [0-9A-Za-z] that differ between calls and between processes.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                      (static_cast<std::uint64_t>(::getpid()) << 20) ^
                      (gTemporaryCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // A 64-bit mix so that consecutive calls share no characters.
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    std::string suffix(6, '0');
    for (char& c : suffix) {
        c = kAlphabet[v % 62];
        v /= 62;
    }
    return suffix;
}

}  // namespace

std::string AtomicTemporaryPrefix(const std::string& fileName) {
    return "." + fileName + ".trovela-";
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) : FPath(path) {
    if (path.empty()) throw EFCreateError("Unable to create a file without a name");
    FTarget = ResolveLinks(path);
    struct stat st {};
    const bool exists = ::stat(FTarget.c_str(), &st) == 0;
    // Renaming over a device or a pipe would replace it with a plain file.
    if (exists && !S_ISREG(st.st_mode)) {
        const std::string kind = KindOf(st.st_mode);
        Fail(kind == "not a regular file" ? "it is not a regular file"
                                          : "it is " + kind + ", not a file");
    }
    const std::string folder = FolderOf(FTarget);
    const std::string prefix = AtomicTemporaryPrefix(NameOf(FTarget));
    RemoveStaleTemporaries(folder, prefix);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        FTemporary = folder + "/" + prefix + RandomSuffix();
        // 0666 lets the umask decide the permissions of a new file.
        FFd =
            ::open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = FFd < 0 ? errno : 0;
    }
    if (FFd < 0) {
        FTemporary.clear();
        Fail(SystemReason(error));
    }
    // Held until the temporary is renamed or removed: the mark of a live writer.
    ::flock(FFd, LOCK_EX | LOCK_NB);
    if (exists && ::fchmod(FFd, st.st_mode & 07777) != 0) Fail(SystemReason(errno));
}

TAtomicFileWriter::~TAtomicFileWriter() {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FTemporary.empty()) ::unlink(FTemporary.c_str());
}

void TAtomicFileWriter::Fail(const std::string& reason) {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
    FTemporary.clear();
    throw EFCreateError("Unable to create " + FPath + ": " + reason);
}

void TAtomicFileWriter::Write(const void* bytes, std::size_t count) {
    WriteAt(FSize, bytes, count);
}

void TAtomicFileWriter::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    if (FFd < 0 || FCommitted) Fail("the file is already closed");
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(FFd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(SystemReason(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    FSize = std::max(FSize, offset + count);
}

void TAtomicFileWriter::Commit() {
    if (FFd < 0 || FCommitted) Fail("the file is already closed");
    if (::fsync(FFd) != 0) Fail(SystemReason(errno));
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) Fail(SystemReason(errno));
    FCommitted = true;
    ::close(FFd);
    FFd = -1;
    // The rename itself reaches the disk with the folder.
    FileDescriptor dir(::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    TAtomicFileWriter writer(path);
    writer.Write(bytes.data(), bytes.size());
    writer.Commit();
}

}  // namespace trovela
