#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovela {

// Why a request from a phone was not taken (None: it was).
enum class TRequestError {
    None,
    BadRequest,   // not the JSON object the page sends
    NameMissing,
    NameTooLong,
    NameInvalid,  // not UTF-8, or holding control characters
    SongUnknown,
    CodeMissing,
    CodeWrong,
    TooMany,      // over the per-minute limit of that phone
};

// The longest singer's name, in characters.
inline constexpr std::size_t kMaxNameChars = 40;
// The longest search text, in bytes; a longer one is cut (at a character's start).
inline constexpr std::size_t kMaxQueryBytes = 100;
// The most songs one search answers with.
inline constexpr std::size_t kMaxSearchResults = 50;

// The text the page shows for a request's result (English; the page has no other language).
std::string_view RequestResultText(TRequestError error);
// The short key the page gets with it ("name-too-long" ...).
std::string_view RequestErrorKey(TRequestError error);
// The HTTP status that goes with it.
int RequestErrorStatus(TRequestError error);

// The singer's name as typed: blanks trimmed at both ends; refused when empty, longer than
// kMaxNameChars characters, not UTF-8, or holding control characters (C0, DEL, C1, line and
// paragraph separators, the direction overrides and isolates that could disguise a name).
TRequestError CleanSingerName(std::string_view typed, std::string* name);

// The search text: cut to kMaxQueryBytes at a character's start; not UTF-8 or control
// characters make it empty.
std::string CleanQuery(std::string_view typed);

// The code check: "" required means none is asked for.
TRequestError CheckCode(std::string_view required, std::string_view typed);

// A fresh 4-digit code from the system's random source.
std::string MakeRequestCode();
// A fresh random ticket (32 hexadecimal digits) for a phone to ask about its request.
std::string MakeTicket();

// Requests per minute per client. Every attempt counts (also a wrong code, so the code
// cannot be guessed faster than the limit allows). The oldest clients are forgotten when
// too many are known.
//
// Threads: one thread (the server's).
class TRateLimiter {
  public:
    explicit TRateLimiter(int perMinute = 5) : FPerMinute(perMinute) {}
    void SetPerMinute(int perMinute) { FPerMinute = perMinute; }
    int PerMinute() const { return FPerMinute; }
    // True when `client` may send one more at `nowMs` (the attempt is counted).
    bool Allow(const std::string& client, std::int64_t nowMs);
    void Clear() { FClients.clear(); }
    std::size_t Clients() const { return FClients.size(); }

  private:
    static constexpr std::size_t kMaxClients = 4096;
    int FPerMinute;
    std::unordered_map<std::string, std::deque<std::int64_t>> FClients;
};

// A singer's place for the phone: songs before theirs and the estimated wait.
struct TRequestPlace {
    int songsBefore = -1;  // -1: not called (inactive, or nothing queued)
    std::int64_t waitMs = -1;
};

}  // namespace trovela
