/*
 * Wraps one libzip handle together with a copy of its directory in members_. The open functions
 * obtain the handle and pass it to the private constructor, which reads the directory at once. A
 * position in members_ is also libzip's index for that entry, and reading, extracting and deleting
 * rely on this. Changes gather inside libzip until Commit writes them and closes the handle. After
 * Commit or a move the handle is null, and later reads or changes end in EZipError.
 */
#include "library/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace trovela {

namespace {

// Closes the member on every way out, including a throw from Fail in the middle of a read.
// unique_ptr skips the call for a null file, so a failed zip_fopen_index needs no test here.
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using MemberFile = std::unique_ptr<zip_file_t, FileCloser>;

// zip_open reports only a number. The text belongs to the error object, so it is copied before
// zip_error_fini releases it.
std::string OpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Caps what one member may claim in memory, so a hostile directory entry cannot make a
// reader reserve gigabytes before reading a byte.
constexpr std::size_t kReserveCap = 1 << 20;

}  // namespace

ZipArchive::ZipArchive(struct zip* archive, std::string path)
    : archive_(archive), path_(std::move(path)) {
    ReadDirectory();
}

// The source is left with a null handle, so only one of the two objects ever discards the archive.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      path_(std::move(other.path_)),
      members_(std::move(other.members_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    if (this != &other) {
        if (archive_ != nullptr) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        path_ = std::move(other.path_);
        members_ = std::move(other.members_);
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) zip_discard(archive_);
}

ZipArchive ZipArchive::Open(const std::string& path) {
    int code = 0;
    struct zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) throw EZipError("Zip error in " + path + ": " + OpenErrorText(code));
    return ZipArchive(archive, path);
}

ZipArchive ZipArchive::OpenForUpdate(const std::string& path) {
    int code = 0;
    // With no ZIP_CREATE in the flags, a missing file is an error and not the start of a new
    // archive.
    struct zip* archive = zip_open(path.c_str(), 0, &code);
    if (archive == nullptr) throw EZipError("Zip error in " + path + ": " + OpenErrorText(code));
    return ZipArchive(archive, path);
}

ZipArchive ZipArchive::FromBytes(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller: libzip will not free them.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    struct zip* archive = nullptr;
    if (source != nullptr) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // zip_open_from_source takes over the source only when it succeeds; after a failure it
        // must be freed here.
        if (archive == nullptr) zip_source_free(source);
    }
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (archive == nullptr) throw EZipError("Zip error in memory: " + reason);
    return ZipArchive(archive, "(memory)");
}

struct zip* ZipArchive::Handle() const {
    if (archive_ == nullptr) throw EZipError("Zip error in " + path_ + ": archive closed");
    return archive_;
}

// Uses libzip's last error on the archive as the reason. An empty `what` leaves the member part
// out; a bad index is passed as "#7", giving "Zip error in <path>  File #7: <reason>".
void ZipArchive::Fail(const std::string& what) const {
    std::string reason = archive_ != nullptr ? zip_strerror(archive_) : "archive closed";
    throw EZipError("Zip error in " + path_ + (what.empty() ? "" : "  File " + what) + ": " +
                    reason);
}

void ZipArchive::ReadDirectory() {
    members_.clear();
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) Fail("");
    // The reservation stops at 65536 entries whatever count the archive reports; the vector grows
    // past that if needed.
    members_.reserve(static_cast<std::size_t>(std::min<zip_int64_t>(count, 1 << 16)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        ZipMember member;
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name != nullptr) member.name = name;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) != 0)
            member.size = st.size;
        // An entry whose name or size cannot be read is still added, with an empty name or size 0.
        // Skipping it would shift all later positions away from libzip's indexes.
        members_.push_back(std::move(member));
    }
}

// Searches in directory order, so the first of several equal names wins. Deleted members have an
// empty name, which an empty argument would match.
std::optional<std::size_t> ZipArchive::Locate(std::string_view name) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name == name) return i;
    return std::nullopt;
}

std::string ZipArchive::Comment() const {
    int length = 0;
    const char* comment = zip_get_archive_comment(Handle(), &length, ZIP_FL_ENC_RAW);
    if (comment == nullptr || length <= 0) return {};
    return std::string(comment, static_cast<std::size_t>(length));
}

std::vector<std::uint8_t> ZipArchive::ReadMember(std::size_t index, std::size_t limit) const {
    if (index >= members_.size()) Fail("#" + std::to_string(index));
    MemberFile file(zip_fopen_index(Handle(), index, 0));
    if (!file) Fail(members_[index].name);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min({limit, static_cast<std::size_t>(members_[index].size), kReserveCap}));
    std::uint8_t buffer[16384];
    while (bytes.size() < limit) {
        // Never asks for more than is still allowed: with a limit of 20000 and full reads, the
        // first asks for 16384 bytes and the second for 3616.
        std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        zip_int64_t n = zip_fread(file.get(), buffer, want);
        if (n < 0) Fail(members_[index].name);
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::vector<std::uint8_t> ZipArchive::ReadMemberTail(std::size_t index, std::size_t count) const {
    if (index >= members_.size()) Fail("#" + std::to_string(index));
    MemberFile file(zip_fopen_index(Handle(), index, 0));
    if (!file) Fail(members_[index].name);
    std::vector<std::uint8_t> window;
    std::uint8_t buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) Fail(members_[index].name);
        if (n == 0) break;
        window.insert(window.end(), buffer, buffer + n);
        // Trimming after each read keeps memory near `count` plus one buffer. With count 128 and a
        // member of 70000 bytes, full reads give 65536 bytes, cut to 128, then 4464 more, making
        // 4592, cut to the last 128.
        if (window.size() > count)
            window.erase(window.begin(),
                         window.begin() + static_cast<std::ptrdiff_t>(window.size() - count));
    }
    return window;
}

void ZipArchive::ExtractMember(std::size_t index, const std::string& destination) const {
    if (index >= members_.size()) Fail("#" + std::to_string(index));
    const std::string& name = members_[index].name;
    MemberFile file(zip_fopen_index(Handle(), index, 0));
    if (!file) Fail(name);
    // The temporary file lies in the destination's own folder, because rename cannot move a file
    // to another file system.
    std::string temp = destination + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw EZipError("Zip error in " + path_ + "  File " + name + ": cannot create " + temp +
                        ": " + std::strerror(errno));
    // Removes the half-written file before throwing. The reason is built before the call, so an
    // errno in it is read before close and unlink can change it.
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw EZipError("Zip error in " + path_ + "  File " + name + ": " + reason);
    };
    std::uint8_t buffer[65536];
    for (;;) {
        zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) fail(zip_file_strerror(file.get()));
        if (n == 0) break;
        std::size_t done = 0;
        // write may take only part of the buffer, so the loop goes on from `done`; a call
        // interrupted by a signal is simply repeated.
        while (done < static_cast<std::size_t>(n)) {
            ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n) - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                fail(std::string("cannot write ") + destination + ": " + std::strerror(errno));
            done += static_cast<std::size_t>(w);
        }
    }
    // A write error may show up only at close, so its result counts too. The `fail` helper is not
    // used here because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw EZipError("Zip error in " + path_ + "  File " + name + ": cannot write " +
                        destination);
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        int error = errno;
        ::unlink(temp.c_str());
        throw EZipError("Zip error in " + path_ + "  File " + name + ": cannot write " +
                        destination + ": " + std::strerror(error));
    }
}

void ZipArchive::SetComment(std::string_view comment) {
    // The length is stored in 16 bits; without this test the cast below would turn 65536 into 0.
    if (comment.size() > 0xFFFF)
        throw EZipError("Zip error in " + path_ + ": the comment is longer than 65535 bytes");
    if (zip_set_archive_comment(Handle(), comment.data(),
                                static_cast<zip_uint16_t>(comment.size())) != 0)
        Fail("");
}

void ZipArchive::AddFile(const std::string& name, const std::string& source) {
    // This only describes the file, from offset 0 to its end. libzip reads the content when the
    // archive is written, so the source file must stay in place until Commit.
    zip_source_t* data = zip_source_file(Handle(), source.c_str(), 0, -1);
    if (data == nullptr) Fail(name);
    zip_int64_t index = zip_file_add(archive_, name.c_str(), data, ZIP_FL_OVERWRITE);
    // On success the archive owns the data source; on failure it is still ours to free.
    if (index < 0) {
        zip_source_free(data);
        Fail(name);
    }
    ZipMember member;
    member.name = name;
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0) member.size = static_cast<std::uint64_t>(st.st_size);
    // A replaced member keeps its index, so its slot is overwritten; a new one gets the next index
    // and goes to the end.
    if (static_cast<std::size_t>(index) < members_.size())
        members_[static_cast<std::size_t>(index)] = std::move(member);
    else
        members_.push_back(std::move(member));
}

void ZipArchive::DeleteMember(std::size_t index) {
    if (index >= members_.size()) Fail("#" + std::to_string(index));
    if (zip_delete(Handle(), index) != 0) Fail(members_[index].name);
    // The index stays taken until the archive is written: keep the slot, without a name.
    members_[index] = ZipMember{};
}

void ZipArchive::Commit() {
    if (zip_close(Handle()) != 0) {
        std::string reason = zip_strerror(archive_);
        // A failed zip_close leaves the handle open, so it is discarded here, after its error text
        // was copied. Setting it to null keeps the destructor from discarding it again.
        zip_discard(archive_);
        archive_ = nullptr;
        throw EZipError("Zip error in " + path_ + ": " + reason);
    }
    // A successful zip_close has already freed the handle.
    archive_ = nullptr;
}

}  // namespace trovela
