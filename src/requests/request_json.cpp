/*
 * Builds the JSON replies for song requests and parses flat JSON objects. Every string value in a
 * reply passes through JsonString, which keeps the output valid even for broken UTF-8. Reading is
 * one forward pass by TParser, whose methods share the position FPos; the first mismatch makes the
 * whole parse return nothing, without partial results.
 */
#include "requests/request_json.h"

#include <cstdio>

#include "platform/text_encoding.h"
#include "requests/song_book.h"

namespace trovela {

namespace {

void AppendEscape(unsigned value, std::string& out) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", value);
    out += text;
}

// The length of the UTF-8 sequence at `i`, 0 when the bytes there are not UTF-8.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    // The first byte tells the length: 0xC3 starts 2 bytes, 0xE2 starts 3, 0xF0 starts 4. A
    // continuation byte such as 0x80 gives 0. The bytes that follow are checked by IsValidUtf8.
    std::size_t length = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return 0;
    return IsValidUtf8(s.substr(i, length)) ? length : 0;
}

// Accepts one object whose values are strings, numbers, true, false or null; a nested object or
// array fails. It only views the text, which must outlive it.
class TParser {
  public:
    explicit TParser(std::string_view text) : FText(text) {}

    // An empty object gives an empty map, which is not the same as the empty result of a failed
    // parse.
    std::optional<std::map<std::string, std::string>> Object() {
        std::map<std::string, std::string> members;
        Blanks();
        if (!Take('{')) return std::nullopt;
        Blanks();
        if (Take('}')) return End(members);
        for (;;) {
            Blanks();
            std::string key;
            if (!String(&key)) return std::nullopt;
            Blanks();
            if (!Take(':')) return std::nullopt;
            Blanks();
            std::string value;
            if (Peek() == '"') {
                if (!String(&value)) return std::nullopt;
                // When a key comes twice, the later string wins. Other kinds of value are checked
                // but not stored, so {"a":1} yields no "a".
                members[key] = std::move(value);
            } else if (!Scalar()) {
                return std::nullopt;
            }
            // FCount also counts the members that do not enlarge the map, repeated keys and
            // non-strings, so a 17th member fails whatever its kind.
            if (members.size() > 16 || ++FCount > 16) return std::nullopt;
            Blanks();
            if (Take('}')) return End(members);
            if (!Take(',')) return std::nullopt;
        }
    }

  private:
    std::optional<std::map<std::string, std::string>> End(
        std::map<std::string, std::string>& members) {
        Blanks();
        // Only blanks may follow the closing brace.
        if (FPos != FText.size()) return std::nullopt;
        return std::move(members);
    }
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
    bool Take(char c) {
        // Peek returns '\0' at the end of the text as well as for a real NUL, hence the separate
        // test of the position.
        if (Peek() != c || FPos >= FText.size()) return false;
        ++FPos;
        return true;
    }
    void Blanks() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\n'))
            ++FPos;
    }
    bool Literal(std::string_view word) {
        if (FText.substr(FPos, word.size()) != word) return false;
        FPos += word.size();
        return true;
    }
    // A number, true, false or null.
    bool Scalar() {
        if (Literal("true") || Literal("false") || Literal("null")) return true;
        const std::size_t start = FPos;
        Take('-');
        if (FPos >= FText.size() || FText[FPos] < '0' || FText[FPos] > '9') return false;
        // Takes the run of number characters without converting it, since Object does not keep the
        // value.
        while (FPos < FText.size() &&
               ((FText[FPos] >= '0' && FText[FPos] <= '9') || FText[FPos] == '.' ||
                FText[FPos] == 'e' || FText[FPos] == 'E' || FText[FPos] == '+' || FText[FPos] == '-'))
            ++FPos;
        return FPos > start;
    }
    // Needs exactly four digits, in either case; "00e9" gives 0xE9. The value is set only on
    // success.
    bool Hex4(unsigned* value) {
        if (FPos + 4 > FText.size()) return false;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = FText[FPos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        *value = v;
        return true;
    }
    // Appends the unescaped text to `out`, which must start empty because the check at the closing
    // quote covers all of it. A text that ends before that quote fails.
    bool String(std::string* out) {
        if (!Take('"')) return false;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '"') {
                ++FPos;
                return IsValidUtf8(*out);
            }
            // JSON allows control characters inside a string only as escapes.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                *out += c;
                ++FPos;
                continue;
            }
            ++FPos;
            const char e = Peek();
            // After a backslash at the very end FPos now lies beyond the text; Peek gave '\0', so
            // the default case returns before the position is used again.
            ++FPos;
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    // A zero code is refused like a raw NUL above, so no parsed string contains
                    // one.
                    if (!Hex4(&cp) || cp == 0) return false;
                    // The second half of a surrogate pair cannot stand first.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        if (!Literal("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        // Joins the pair: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
                        // 0x1f600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(*out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view FText;
    std::size_t FPos = 0;
    int FCount = 0;
};

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            if (length == 0) {
                // A bad byte becomes the replacement character, and only that byte is skipped, so
                // valid text right after it survives.
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // JSON allows these four unescaped; as escapes they leave no raw markup character or
            // apostrophe in text that ends up inside HTML.
            case '<': case '>': case '&': case '\'': AppendEscape(c, out); break;
            default:
                // Only codes below 0x20 must be escaped in JSON; 0x7F is treated likewise.
                if (c < 0x20 || c == 0x7F)
                    AppendEscape(c, out);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string SearchJson(const std::vector<const TBookSong*>& songs, bool more, bool codeRequired) {
    std::string out = "{\"songs\":[";
    bool first = true;
    // The pointers are used without a check, so none may be null. An empty list gives "songs":[].
    for (const TBookSong* song : songs) {
        if (!first) out += ',';
        first = false;
        out += "{\"id\":" + JsonString(song->id) + ",\"title\":" + JsonString(song->title) +
               ",\"artist\":" + JsonString(song->artist) + ",\"number\":" +
               JsonString(song->number) + "}";
    }
    out += "],\"more\":";
    out += more ? "true" : "false";
    out += ",\"codeRequired\":";
    out += codeRequired ? "true" : "false";
    out += "}";
    return out;
}

std::string RequestResultJson(TRequestError error, std::string_view ticket) {
    std::string out = "{\"ok\":";
    out += error == TRequestError::None ? "true" : "false";
    out += ",\"error\":" + JsonString(RequestErrorKey(error));
    out += ",\"message\":" + JsonString(RequestResultText(error));
    // Only a successful request carries a ticket; on an error the member is left out, not empty.
    if (error == TRequestError::None) out += ",\"ticket\":" + JsonString(ticket);
    out += "}";
    return out;
}

std::string RequestStateJson(std::string_view state, std::string_view singer,
                             const TRequestPlace* place) {
    std::string out = "{\"state\":" + JsonString(state) + ",\"singer\":" + JsonString(singer);
    // Without a place, or with a negative count, both numbers are left out and the reply has state
    // and singer only.
    if (place && place->songsBefore >= 0) {
        out += ",\"songsBefore\":" + std::to_string(place->songsBefore);
        // Rounds up to whole minutes: 1 ms and 60000 ms both give 1, 60001 ms gives 2, and 0 stays
        // 0.
        out += ",\"waitMinutes\":" + std::to_string((place->waitMs + 59999) / 60000);
    }
    out += "}";
    return out;
}

std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view text) {
    return TParser(text).Object();
}

}  // namespace trovela
