/*
 * Checks what a phone sends with a request (singer's name, search text, code) and limits how often
 * it may try. The checks report a TRequestError, which picks a row in one table holding the key,
 * text and HTTP status of the answer. Names and searches share the same trimming, decoding and
 * control character test. Codes and tickets come from the system's random source. Only the rate
 * limiter keeps state between calls.
 */
#include "requests/request_rules.h"

#include <array>
#include <cstdio>
#include <random>

#include "platform/text_encoding.h"

namespace trovela {

namespace {

// The code point at `i` (advancing `i`), or -1 for bytes that are not UTF-8.
long NextCodePoint(std::string_view s, std::size_t& i) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(s, i, c);
    // `i` has not moved here, so a caller must stop at -1 or it would loop on the same byte.
    if (length == 0) return -1;
    i += length;
    return static_cast<long>(c);
}

// A tab or line break inside a text counts as a control character, though Trim drops those at
// either end first.
bool IsControl(long cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 ||
           cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The views point at string literals, so the ones handed out stay valid for the program's life.
struct TErrorInfo {
    std::string_view key;
    std::string_view text;
    int status;
};

// The enumerator's value is the row's index: SongUnknown is 5 and gives "song-unknown" with 404. A
// new enumerator needs its row at the same position and a larger array. The 40 in the text for a
// long name repeats kMaxNameChars and must change with it.
const TErrorInfo& InfoOf(TRequestError error) {
    static const std::array<TErrorInfo, 9> kInfo{{
        {"ok", "Your request has been sent to the host.", 200},
        {"bad-request", "The request could not be read. Reload the page and try again.", 400},
        {"name-missing", "Please type your name.", 422},
        {"name-too-long", "Your name is too long (40 characters at most).", 422},
        {"name-invalid", "Your name holds characters that cannot be shown.", 422},
        {"song-unknown", "This song is no longer in the song book. Search again.", 404},
        {"code-missing", "Please type the 4-digit code shown on the karaoke screen.", 403},
        {"code-wrong", "The code is not the one shown on the karaoke screen.", 403},
        {"too-many", "Too many requests from this phone. Wait a minute and try again.", 429},
    }};
    return kInfo[static_cast<std::size_t>(error)];
}

std::string RandomHex(std::size_t bytes) {
    std::random_device source;  // the kernel's random source on Linux
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        // One draw gives one byte and so two digits: 0xA7 becomes "a7".
        const unsigned value = source() & 0xFFu;
        out += kHex[value >> 4];
        out += kHex[value & 0xF];
    }
    return out;
}

}  // namespace

std::string_view RequestResultText(TRequestError error) { return InfoOf(error).text; }
std::string_view RequestErrorKey(TRequestError error) { return InfoOf(error).key; }
int RequestErrorStatus(TRequestError error) { return InfoOf(error).status; }

// Length is counted in code points, so 40 letters "é" (80 bytes) pass. The whole name is decoded
// before its length is judged, so a long name with a bad byte is NameInvalid. `name` may be null
// and is written only on success.
TRequestError CleanSingerName(std::string_view typed, std::string* name) {
    const std::string_view trimmed = Trim(typed);
    if (trimmed.empty()) return TRequestError::NameMissing;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < trimmed.size();) {
        const long cp = NextCodePoint(trimmed, i);
        if (cp < 0 || IsControl(cp)) return TRequestError::NameInvalid;
        ++chars;
    }
    if (chars > kMaxNameChars) return TRequestError::NameTooLong;
    if (name) *name = std::string(trimmed);
    return TRequestError::None;
}

std::string CleanQuery(std::string_view typed) {
    std::string_view text = Trim(typed);
    if (text.size() > kMaxQueryBytes) {
        // text[end] exists because the text is longer than the limit. With "é" in bytes 99 and
        // 100, byte 100 is a continuation byte, so the cut moves back to 99 and drops the letter
        // whole.
        std::size_t end = kMaxQueryBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    for (std::size_t i = 0; i < text.size();) {
        const long cp = NextCodePoint(text, i);
        if (cp < 0 || IsControl(cp)) return {};
    }
    return std::string(text);
}

TRequestError CheckCode(std::string_view required, std::string_view typed) {
    if (required.empty()) return TRequestError::None;
    typed = Trim(typed);
    if (typed.empty()) return TRequestError::CodeMissing;
    // Every character compared, so the time taken tells nothing of how much was right.
    unsigned difference = typed.size() == required.size() ? 0u : 1u;
    // Missing characters are compared as NUL. The length was judged above, so "12345" fails
    // against "1234" although the loop finds no difference.
    for (std::size_t i = 0; i < required.size(); ++i) {
        const char c = i < typed.size() ? typed[i] : '\0';
        difference |= static_cast<unsigned>(static_cast<unsigned char>(c) ^
                                            static_cast<unsigned char>(required[i]));
    }
    return difference == 0 ? TRequestError::None : TRequestError::CodeWrong;
}

std::string MakeRequestCode() {
    std::random_device source;
    std::uniform_int_distribution<int> digits(0, 9999);
    char text[8];
    // Leading zeros are kept: 7 becomes "0007".
    std::snprintf(text, sizeof text, "%04d", digits(source));
    return text;
}

std::string MakeTicket() { return RandomHex(16); }

// A sliding window over the times of allowed attempts; a refused one is not recorded. With a limit
// of 4 and attempts at 0, 10, 20 and 30 s, one at 59 s is refused and one at 60 s is allowed, as
// the first has just expired.
bool TRateLimiter::Allow(const std::string& client, std::int64_t nowMs) {
    constexpr std::int64_t kWindowMs = 60 * 1000;
    // Only a new client can trigger the clearing; a known one needs no further place.
    if (FClients.size() >= kMaxClients && FClients.find(client) == FClients.end()) {
        // Forget the clients whose minute is over; if all are recent, the one seen longest ago.
        for (auto it = FClients.begin(); it != FClients.end();) {
            // Times are appended in call order, so with a clock that does not run back the last is
            // the newest, and once it expires all have.
            if (it->second.empty() || it->second.back() <= nowMs - kWindowMs)
                it = FClients.erase(it);
            else
                ++it;
        }
        // back() needs a non-empty deque; the sweep above has erased the empty ones.
        if (FClients.size() >= kMaxClients) {
            auto oldest = FClients.begin();
            for (auto it = FClients.begin(); it != FClients.end(); ++it)
                if (it->second.back() < oldest->second.back()) oldest = it;
            FClients.erase(oldest);
        }
    }
    auto& times = FClients[client];
    while (!times.empty() && times.front() <= nowMs - kWindowMs) times.pop_front();
    // Zero or less refuses everyone. It is tested before the cast, which would turn a negative
    // limit into a huge one.
    if (FPerMinute <= 0 || times.size() >= static_cast<std::size_t>(FPerMinute)) return false;
    times.push_back(nowMs);
    return true;
}

}  // namespace trovela
