/*
 * Reads timed lyrics from two formats, a binary one marked "KDT" and a text one of "text;seconds;"
 * pairs, into the same entry list. ReadKokFile tries the binary reader first and the text reader
 * only if the marker check fails. That order works because ReadKdt returns false before it has
 * added anything. Times are passed on as 32-bit integers, which the text reader takes in
 * milliseconds.
 */
#include "lyrics/kok_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "lyrics/text_lyrics_reader.h"
#include "midi/tick_math.h"

namespace trovela {

namespace {

constexpr std::size_t kKdtTextLimit = 512;  // bytes kept of an entry's text

// Does no bounds check: the caller must make sure that four bytes exist from `at` on.
std::uint32_t Little32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t Little16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Seconds with a decimal comma (or point) in milliseconds, rounded; nothing when the text
// is not such a number.
std::optional<std::int32_t> KokSeconds(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Further digits are dropped once the value reaches 1e9, which keeps the milliseconds well
        // inside 64 bits before they are narrowed.
        if (value < 1e9) value = value * 10 + (text[i] - '0');
        digits = true;
    }
    if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value += (text[i] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // A lone sign or comma is rejected, while anything after the number is ignored. "12,34" gives
    // 12340.
    if (!digits) return std::nullopt;
    const double ms = std::round(value * 1000.0);
    // Times before the start become 0 instead of being refused.
    if (negative) return 0;
    return SaturatedInt32(static_cast<std::int64_t>(ms));
}

}  // namespace

// The entry count is at byte 10, the signature length at 14 and the signature at 16, with the
// entries right behind it. An entry is a 4-byte time, a 2-byte length and the text.
bool ReadKdt(std::span<const std::uint8_t> bytes, TLyricEntries& entries) {
    if (bytes.size() < 16) return false;
    const std::uint32_t count = Little32(bytes, 10);
    const std::size_t signatureLength = Little16(bytes, 14);
    if (signatureLength > 512 || signatureLength < 3 || bytes.size() < 16 + signatureLength)
        return false;
    if (bytes[16] != 'K' || bytes[17] != 'D' || bytes[18] != 'T') return false;
    std::size_t pos = 16 + signatureLength;
    // A count larger than the data does no harm to the loop, which ends when no complete 6-byte
    // entry header is left.
    for (std::uint32_t n = 0; n < count && pos + 6 <= bytes.size(); ++n) {
        const std::uint32_t time = Little32(bytes, pos);
        const std::size_t length = Little16(bytes, pos + 4);
        pos += 6;
        if (length == 0) break;
        const std::size_t available = std::min(length, bytes.size() - pos);
        const std::size_t kept = std::min(available, kKdtTextLimit);
        entries.Add(std::string(reinterpret_cast<const char*>(bytes.data() + pos), kept),
                    SaturatedInt32(time));
        // Steps over the whole text, not just the part kept: a text of 700 bytes adds 512 but
        // moves on by 700, to the next header.
        pos += available;
    }
    return true;
}

bool ReadKokText(std::string_view bytes, TLyricEntries& entries) {
    // Must outlive the loop, since the lines are views.
    const std::string content = LyricFileText(bytes);
    bool any = false;
    for (std::string_view line : SplitTextLines(content)) {
        std::size_t pos = 0;
        bool pairs = false;
        std::int32_t last = 0;
        while (pos < line.size()) {
            // "%[^;];%[^;];": a text of at least one character, ';', a time, ';'.
            const std::size_t semi1 = line.find(';', pos);
            if (semi1 == std::string_view::npos || semi1 == pos) break;
            const std::size_t semi2 = line.find(';', semi1 + 1);
            if (semi2 == std::string_view::npos || semi2 == semi1 + 1) break;
            const auto ms = KokSeconds(line.substr(semi1 + 1, semi2 - semi1 - 1));
            // A malformed pair ends its line, but the pairs before it stay.
            if (!ms) break;
            entries.Add(std::string(line.substr(pos, semi1 - pos)), *ms);
            last = entries.Items.back().Time;
            pairs = true;
            pos = semi2 + 1;
        }
        if (pairs) {
            // The line break follows the last syllable by 200 ms: "Hel;1,0;lo;1,5;" gives 1000,
            // 1500 and a break at 1700.
            entries.Add("\n", SaturatedAdd(last, 200));
            any = true;
        }
    }
    return any;
}

// Expects an empty list, because a KDT file without entries is recognised by the list still being
// empty. Such a file gives None and is not tried as text.
TKokKind ReadKokFile(std::span<const std::uint8_t> bytes, TLyricEntries& entries) {
    if (ReadKdt(bytes, entries)) return entries.Items.empty() ? TKokKind::None : TKokKind::Kdt;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ReadKokText(text, entries) ? TKokKind::Text : TKokKind::None;
}

}  // namespace trovela
