/*
 * Parses INI text once into a list of sections and answers lookups from memory. Loading runs from
 * file to bytes to text, where each line is converted to UTF-8, trimmed and stored. An index maps
 * the folded section name to its position in the list, and each section maps folded keys to
 * values. Lookups fold their arguments with the same function, which is what makes them ignore
 * case.
 */
#include "platform/ini_file.h"

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Both capital ranges lie 32 below their small letters, so É (U+00C9) becomes é (U+00E9). Letters
// beyond Latin-1 come back unchanged and still differ by case.
char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Latin-1 capitals À to Þ, without the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Cuts a UTF-8 text after `limit` code points.
std::string_view FirstChars(std::string_view s, std::size_t limit) {
    char32_t c;
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < limit; ++count) {
        std::size_t n = DecodeUtf8(s, i, c);
        // A stray byte counts as one character and advances by one, so the cut never splits a
        // valid sequence.
        i += n == 0 ? 1 : n;
    }
    return s.substr(0, i);
}

// The text with its ASCII and Latin-1 capitals made small: two texts that compare equal
// without regard to case fold to the same bytes.
std::string FoldKey(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = DecodeUtf8(s, i, c);
        if (n == 0) {  // stray bytes stand for themselves
            out += s[i++];
            continue;
        }
        AppendUtf8(out, FoldCase(c));
        i += n;
    }
    return out;
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca, cb;
        std::size_t na = DecodeUtf8(a, i, ca);
        std::size_t nb = DecodeUtf8(b, j, cb);
        if (na == 0 || nb == 0) {  // stray bytes compare as themselves
            if (a[i] != b[j]) return false;
            ++i;
            ++j;
            continue;
        }
        if (FoldCase(ca) != FoldCase(cb)) return false;
        i += na;
        j += nb;
    }
    // Both texts must be used up, or a mere prefix would match: "Key" against "Keys" ends with j
    // at 3 of 4.
    return i == a.size() && j == b.size();
}

std::string LineToUtf8(std::string_view bytes) {
    // Decided line by line, so one line that is not valid UTF-8 does not change how the others are
    // read.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

IniFile IniFile::FromText(std::string_view text) {
    IniFile file;
    // A byte order mark left in place would hide a '[' at the start of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        // Owns the converted line; the views below point into it, so whatever is kept is copied
        // before the next pass.
        std::string utf8 = LineToUtf8(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size()) {
            // CR LF is skipped as one line end; a lone CR or LF also ends a line.
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
        }
        std::string_view line = TrimBlanks(utf8);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Without a closing bracket the rest of the line is the name; text after a bracket is
            // ignored.
            std::size_t close = line.find(']');
            std::string_view name = TrimBlanks(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            // Cleared first, so the entries under a repeated header are skipped like those before
            // the first header.
            current = nullptr;
            // A repeated section adds nothing: lookups only ever see the first one.
            if (!file.sectionIndex_.emplace(FoldKey(name), file.sections_.size()).second) continue;
            file.sections_.push_back(Section{std::string(name), {}});
            // Taken anew after each push_back, which may move the sections and leave an older
            // pointer dangling.
            current = &file.sections_.back();
            continue;
        }
        std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) continue;
        std::string_view key = TrimBlanks(line.substr(0, equals));
        std::string_view value = TrimBlanks(line.substr(equals + 1));
        // Quotes go only as a matching pair, after the outer trim, so blanks inside them survive.
        // A single quote character alone is kept.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        value = FirstChars(value, kMaxValueChars);
        // The first entry of a key wins.
        current->values.emplace(FoldKey(key), std::string(value));
    }
    return file;
}

IniFile IniFile::FromBytes(std::span<const std::uint8_t> bytes) {
    return FromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IniFile IniFile::FromFile(const std::string& path) {
    try {
        return FromBytes(ReadWholeFile(path));
    } catch (const Exception&) {
        // A file that is missing, too large or not regular gives the same empty result as an empty
        // file.
        return IniFile();
    }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    auto it = sectionIndex_.find(FoldKey(name));
    return it != sectionIndex_.end() ? &sections_[it->second] : nullptr;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return std::nullopt;
    auto it = s->values.find(FoldKey(key));
    if (it == s->values.end()) return std::nullopt;
    // An entry with nothing after '=' yields an empty string, not nullopt, so ReadString returns
    // its default only when the section or key is absent.
    return it->second;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultText) const {
    std::optional<std::string> value = Read(section, key);
    return value ? *value : std::string(defaultText);
}

}  // namespace trovela
