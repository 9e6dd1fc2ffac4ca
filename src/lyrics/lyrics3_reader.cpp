/*
 * Reads lyrics and title fields from the Lyrics3 block near the end of an MP3 file. ReadFileTail
 * fetches the last bytes, Lyrics3BlockSize finds the announced size, and Lyrics3Fields checks that
 * a block really begins where that size points. ReadLyrics3 then walks the fields and passes lyric
 * text on to ReadLrcText. Offsets are counted back from the end, so the bytes given must run to
 * the very end of the file.
 */
#include "lyrics/lyrics3_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "lyrics/lrc_reader.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

bool BytesAre(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
    return at + text.size() <= b.size() &&
           std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// Reads a number of fixed width; a blank, a sign or too few bytes gives no value at all.
std::optional<std::size_t> Decimal(std::span<const std::uint8_t> b, std::size_t at,
                                   std::size_t digits) {
    if (at + digits > b.size()) return std::nullopt;
    std::size_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t c = b[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The Lyrics3 fields: from just after "LYRICSBEGIN" to the size digits.
std::optional<std::span<const std::uint8_t>> Lyrics3Fields(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    const std::size_t size = Lyrics3BlockSize(b);
    // A nonzero size implies at least 143 bytes, so n - 143 cannot wrap. A larger size would start
    // the block before the bytes at hand.
    if (size == 0 || size > n - 143) return std::nullopt;
    const std::size_t begin = n - 143 - size;
    if (!BytesAre(b, begin, "LYRICSBEGIN")) return std::nullopt;
    // The size counts the 11 bytes of "LYRICSBEGIN". With n 1000 and size 200 the block begins at
    // 657 and its fields are the 189 bytes from 668 up to the size digits at 857.
    return b.subspan(begin + 11, size - 11);
}

}  // namespace

std::size_t Lyrics3BlockSize(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    // Counted from the end: 128 bytes of ID3v1 tag, 9 of "LYRICS200", 6 size digits, together 143.
    // The length test comes first because the subtractions would wrap on shorter input.
    if (n < 143 || !BytesAre(b, n - 128, "TAG") || !BytesAre(b, n - 137, "LYRICS200")) return 0;
    const auto size = Decimal(b, n - 143, 6);
    return size && *size >= 11 ? *size : 0;
}

bool HasLyrics3(std::span<const std::uint8_t> tail) {
    return Lyrics3Fields(tail).has_value();
}

bool ReadLyrics3(std::span<const std::uint8_t> tail, TLyricEntries& entries) {
    const auto fields = Lyrics3Fields(tail);
    if (!fields) return false;
    const std::span<const std::uint8_t> f = *fields;
    bool lyrics = false;
    std::size_t pos = 0;
    while (pos + 8 <= f.size()) {
        const std::string_view id(reinterpret_cast<const char*>(f.data() + pos), 3);
        const auto length = Decimal(f, pos + 3, 5);
        // A field is a 3-byte id, 5 length digits and the value. A bad length leaves no way to
        // find the next field, so the walk ends and what was read before it is kept.
        if (!length || *length > f.size() - pos - 8) break;
        const std::string_view value(reinterpret_cast<const char*>(f.data() + pos + 8), *length);
        pos += 8 + *length;
        if (id == "LYR") {
            // The call stands before the || so that a further "LYR" field is still read after one
            // has given entries.
            lyrics = ReadLrcText(value, entries) || lyrics;
        } else if (id == "ETT") {
            entries.Title = std::string(value);
            entries.HasTitle = true;
        } else if (id == "EAR") {
            entries.Artist = std::string(value);
            entries.HasArtist = true;
        } else if (id == "EAL") {
            entries.By = std::string(value);
            entries.HasBy = true;
        }
    }
    return lyrics;
}

std::vector<std::uint8_t> ReadFileTail(const std::string& path, std::size_t bytes) {
    // Non-blocking, so that a named pipe never holds the reader.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw EFOpenError("Unable to open " + path + ": " + std::strerror(errno));
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ENotRegularFile("Unable to open " + path + ": not a regular file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::size_t count = size < bytes ? static_cast<std::size_t>(size) : bytes;
    std::vector<std::uint8_t> tail(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd.get(), tail.data() + done, count - done,
                                    static_cast<off_t>(size - count + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes here mean the file became shorter after its size was taken; without this exit
        // the loop would never end.
        if (got <= 0) throw EFOpenError("Unable to read " + path);
        done += static_cast<std::size_t>(got);
    }
    return tail;
}

}  // namespace trovela
