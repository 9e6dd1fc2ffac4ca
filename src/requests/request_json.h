#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "requests/request_rules.h"

namespace trovela {

struct TBookSong;

// A JSON string literal of UTF-8 text with every text escaped: quotes, backslashes, control
// characters, and "<", ">", "&" and "'" as \u escapes so the text stays inert wherever it lands.
// Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// The page's answers.
std::string SearchJson(const std::vector<const TBookSong*>& songs, bool more, bool codeRequired);
std::string RequestResultJson(TRequestError error, std::string_view ticket);
// state: "waiting", "accepted", "refused", "unknown".
std::string RequestStateJson(std::string_view state, std::string_view singer,
                             const TRequestPlace* place);

// The request the page posts: a flat JSON object whose values are strings (numbers, true,
// false and null are read and ignored). None for anything else: bad syntax, nesting, a
// string that is not UTF-8 or holds an escaped NUL, more than 16 members.
std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view text);

}  // namespace trovela
