#include "library/title_readers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trovela {

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

std::size_t FileSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        std::uint64_t at = offset + done;
        bool inside = windowValid_ && at >= windowStart_ && at < windowStart_ + windowSize_;
        if (!inside) {
            // Read the window that holds `at`; a short window means the file ends in it.
            if (windowValid_ && windowSize_ < kWindow && at >= windowStart_ + windowSize_ &&
                at < windowStart_ + kWindow)
                break;
            windowStart_ = at - at % kWindow;
            windowSize_ = 0;
            windowValid_ = true;
            while (windowSize_ < kWindow) {
                ssize_t n = ::pread(fd_, window_ + windowSize_, kWindow - windowSize_,
                                    static_cast<off_t>(windowStart_ + windowSize_));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                windowSize_ += static_cast<std::size_t>(n);
            }
            if (at >= windowStart_ + windowSize_) break;
        }
        std::size_t from = static_cast<std::size_t>(at - windowStart_);
        std::size_t n = std::min(count - done, windowSize_ - from);
        std::memcpy(buffer + done, window_ + from, n);
        done += n;
    }
    return done;
}

namespace {

constexpr std::size_t kBlock = 512;
constexpr int kMaxSteps = 501;

bool IsTitleLetter(int c) {
    return c == 'T' || c == 't';
}

bool IsTitleLength(int length) {
    return length >= 1 && length <= 127;
}

// The byte at `offset`, or -1 past the end.
int ByteAt(ByteSource& source, std::uint64_t offset) {
    std::uint8_t b = 0;
    return source.ReadAt(offset, &b, 1) == 1 ? b : -1;
}

std::string ReadText(ByteSource& source, std::uint64_t offset, std::size_t length) {
    std::string text(length, '\0');
    std::size_t n = source.ReadAt(offset, reinterpret_cast<std::uint8_t*>(text.data()), length);
    text.resize(n);
    return text;
}

// Finds a single "@" in block[from, n): "@@" pairs are passed over. Returns n when none.
std::size_t FindSingleAt(const std::uint8_t* block, std::size_t from, std::size_t n,
                         int byteAfterBlock) {
    std::size_t i = from;
    while (i < n) {
        const void* hit = std::memchr(block + i, '@', n - i);
        if (hit == nullptr) return n;
        std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block);
        int next = at + 1 < n ? block[at + 1] : byteAfterBlock;
        if (next != '@') return at;
        i = at + 2;
    }
    return n;
}

// The title event's text was found at `at` (its "@"), with `length` bytes from "@" on: the
// title follows "@T"; the next "@" event in the 512 bytes after "@T" is the artist when it is
// a title event too.
TitleArtist ReadTitleEvent(ByteSource& source, std::uint64_t at, int length) {
    TitleArtist result;
    std::uint64_t start = at + 2;
    std::uint8_t block[kBlock];
    std::size_t n = source.ReadAt(start, block, kBlock);
    std::size_t titleLength = std::min<std::size_t>(length >= 2 ? length - 2 : 0, n);
    result.title.assign(reinterpret_cast<const char*>(block), titleLength);
    std::size_t next = FindSingleAt(block, titleLength, n, ByteAt(source, start + n));
    if (next >= n) return result;
    int artistLength = next > 0 ? block[next - 1] : ByteAt(source, start - 1);
    int letter = next + 1 < n ? block[next + 1] : ByteAt(source, start + next + 1);
    if (IsTitleLetter(letter) && IsTitleLength(artistLength))
        result.artist = ReadText(source, start + next + 2,
                                 static_cast<std::size_t>(std::max(artistLength - 2, 0)));
    return result;
}

// Reads a variable-length quantity of at most four bytes at head[i]; false when it is cut.
bool ReadVariableLength(std::span<const std::uint8_t> head, std::size_t& i, std::uint32_t& value) {
    value = 0;
    for (int k = 0; k < 4; ++k) {
        if (i >= head.size()) return false;
        std::uint8_t b = head[i++];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) return true;
    }
    return true;
}

// One line of at most 510 bytes starting at `i`, ending after a line feed; the line end
// (LF, CR LF) is left out of the text, any other carriage return stays for the caller.
std::string ReadLine(std::span<const std::uint8_t> head, std::size_t& i) {
    constexpr std::size_t kLineMax = 510;
    std::size_t start = i;
    std::size_t limit = std::min(head.size(), start + kLineMax);
    while (i < limit && head[i] != '\n') ++i;
    std::size_t end = i;
    if (i < limit) ++i;  // the line feed belongs to this line
    if (end > start && head[end - 1] == '\r' && (end < head.size() && head[end] == '\n')) --end;
    return std::string(reinterpret_cast<const char*>(head.data() + start), end - start);
}

}  // namespace

TitleArtist ReadKarTitles(ByteSource& source) {
    std::uint8_t block[kBlock];
    std::uint64_t blockStart = 0;
    int previousLast = -1;  // last byte of the previous block
    int steps = 0;
    while (steps < kMaxSteps) {
        std::size_t n = source.ReadAt(blockStart, block, kBlock);
        if (n == 0) break;
        int byteAfter = n == kBlock ? ByteAt(source, blockStart + n) : -1;
        std::size_t i = 0;
        while (i < n && steps < kMaxSteps) {
            ++steps;
            std::size_t at = FindSingleAt(block, i, n, byteAfter);
            if (at >= n) break;
            int length = at > 0 ? block[at - 1] : previousLast;
            int letter = at + 1 < n ? block[at + 1] : byteAfter;
            if (IsTitleLetter(letter) && IsTitleLength(length))
                return ReadTitleEvent(source, blockStart + at, length);
            i = at + 1;
        }
        if (n < kBlock) break;
        previousLast = block[n - 1];
        blockStart += n;
    }
    return {};
}

TitleArtist ReadMidiTitles(std::span<const std::uint8_t> head) {
    TitleArtist result;
    head = head.first(std::min(head.size(), kMidiHeadSize));
    const std::size_t textLimit = std::min<std::size_t>(head.size(), 511);
    std::size_t i = 0;
    int found = 0;
    while (found < 2 && i < head.size()) {
        const void* hit = std::memchr(head.data() + i, 0xFF, head.size() - i);
        if (hit == nullptr) break;
        std::size_t p =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - head.data());
        if (p + 1 >= head.size() || head[p + 1] < 1 || head[p + 1] > 15) {
            i = p + 1;
            continue;
        }
        std::size_t q = p + 2;
        std::uint32_t length = 0;
        if (!ReadVariableLength(head, q, length)) break;
        std::size_t maxLength = found == 0 ? 200 : 60;
        std::size_t available = q < textLimit ? textLimit - q : 0;
        std::size_t n = std::min<std::size_t>({length, maxLength, available});
        std::string text(reinterpret_cast<const char*>(head.data() + std::min(q, head.size())), n);
        (found == 0 ? result.title : result.artist) = std::move(text);
        ++found;
        i = p + 2;  // the search goes on from the event's length byte
    }
    return result;
}

TitleArtist ReadTxkTitles(std::span<const std::uint8_t> head) {
    TitleArtist result;
    std::size_t i = 0;
    result.title = ReadLine(head, i);
    if (i < head.size()) result.artist = ReadLine(head, i);
    return result;
}

}  // namespace trovela
