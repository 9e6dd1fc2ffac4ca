/*
 * Searches, sorts and rewrites the rows of a song list. Searching compares texts folded by
 * FoldForSearch, that is, converted to UTF-8 and upper-cased; the sought text is folded once and
 * then tried on row after row. Sorting makes one SortKey per row, sorts row numbers by these keys
 * and hands the resulting order to the list. The searches only read the rows and return an index,
 * while SortRows and ReplacePaths change the list through its Reorder and Update.
 */
#include "library/list_search.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Maps one code point to one code point, independent of the locale. What falls outside the ranges
// comes back unchanged, as does 0xDF, the German sharp s.
char32_t UpperCodePoint(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1 letters
    // The capital of this letter lies outside Latin-1; subtracting 0x20 would give 0xDF, a
    // different letter.
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: upper and lower in pairs
        // In these two runs the capitals have the odd codes (0x13A becomes 0x139); in the rest of
        // the block they have the even ones (0x101 becomes 0x100).
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        // These have no partner next to them: the pairing below would turn 0x131, the dotless i,
        // into 0x130.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    // Final sigma shares its capital with the ordinary sigma, 0x3C3 - 0x20 = 0x3A3, so the two
    // forms match each other in a search.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the upper-cased `folded` text occurs in `text`, without making a folded copy of
// ASCII text (the common case, and the one find next meets ten thousand times).
bool ContainsFolded(std::string_view text, std::string_view folded) {
    // An empty sought text occurs in every text, so every row matches it.
    if (folded.empty()) return true;
    if (IsAscii(text)) {
        if (folded.size() > text.size()) return false;
        for (std::size_t i = 0; i + folded.size() <= text.size(); ++i) {
            std::size_t k = 0;
            while (k < folded.size() && UpperAscii(text[i + k]) == folded[k]) ++k;
            if (k == folded.size()) return true;
        }
        return false;
    }
    return FoldForSearch(text).find(folded) != std::string::npos;
}

// Decides whether a column text sorts as a number. Outer spaces are ignored and a comma counts as
// a decimal point: "3,5" gives 3.5. `value` means something only when the result is true.
bool ReadNumber(std::string_view text, double& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 64) return false;
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (!((c == '-' || c == '+') && i == 0) && c != '.' && c != ',') {
            return false;
        }
    }
    if (!digit) return false;
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    // "1.2.3" passes the character test, but strtod stops at the second point; as the end is not
    // reached, it counts as text.
    return end == copy.c_str() + copy.size() && errno == 0;
}

// `raw` is a view, so the text must outlive the key. `folded` stays empty for a number, whose
// order comes from `value`.
struct SortKey {
    bool number = false;
    double value = 0;
    std::string folded;
    std::string_view raw;
};

SortKey KeyOf(std::string_view text) {
    SortKey key;
    key.raw = text;
    key.number = ReadNumber(text, key.value);
    if (!key.number) key.folded = FoldForSearch(text);
    return key;
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    // Numbers go before texts, and by value: "9", "10", "Abba".
    if (a.number != b.number) return a.number ? -1 : 1;
    if (a.number) {
        if (a.value != b.value) return a.value < b.value ? -1 : 1;
    } else if (int c = a.folded.compare(b.folded); c != 0) {
        return c < 0 ? -1 : 1;
    }
    // Breaks ties by the original bytes: "07" and "7" have the same value, and "07" comes first.
    // Zero is returned only for identical texts.
    int c = a.raw.compare(b.raw);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string_view FolderPart(std::string_view path) {
    // Both separators count and the last one is kept: "C:\Songs\a.mid" gives "C:\Songs\", while a
    // bare file name gives an empty text.
    std::size_t split = path.find_last_of("/\\");
    return split == std::string_view::npos ? std::string_view() : path.substr(0, split + 1);
}

// Changes only a value that begins with `from`, compared byte by byte. The slashes are turned in
// the remainder alone; `to` goes in as given.
bool Replace(std::string& value, std::string_view from, std::string_view to, bool slashes) {
    if (from.empty() || value.compare(0, from.size(), from) != 0) return false;
    std::string rest = value.substr(from.size());
    if (slashes) std::replace(rest.begin(), rest.end(), '\\', '/');
    value = std::string(to) + rest;
    return true;
}

}  // namespace

std::string FoldForSearch(std::string_view songText) {
    std::string utf8 = SongTextToUtf8(songText);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        std::size_t n = DecodeUtf8(utf8, i, c);
        if (n == 0) {  // cannot happen after SongTextToUtf8; keep the byte
            out += utf8[i++];
            continue;
        }
        AppendUtf8(out, UpperCodePoint(c));
        i += n;
    }
    return out;
}

// `foldedText` must come from FoldForSearch: a small ASCII letter in it would never match. Column
// 0, the index, is not searched here; FindIndexRow looks at that one.
bool RowMatches(const SongRow& row, std::string_view foldedText) {
    if (ContainsFolded(row.caption, foldedText)) return true;
    if (row.columns.size() >= 2 && ContainsFolded(row.columns[1], foldedText)) return true;
    if (row.columns.size() >= 3 && ContainsFolded(row.columns[2], foldedText)) return true;
    return false;
}

std::optional<std::size_t> FindNextRow(std::span<const SongRow> rows, std::string_view text,
                                       std::optional<std::size_t> selected) {
    if (rows.empty()) return std::nullopt;
    // A missing or out-of-range selection counts as row 0. The search starts after that row, wraps
    // round and tries the row itself last: with 5 rows and row 2 selected the order is 3, 4, 0, 1,
    // 2.
    std::size_t from = selected && *selected < rows.size() ? *selected : 0;
    std::string folded = FoldForSearch(text);
    for (std::size_t i = from + 1; i < rows.size(); ++i)
        if (RowMatches(rows[i], folded)) return i;
    for (std::size_t i = 0; i < from; ++i)
        if (RowMatches(rows[i], folded)) return i;
    if (RowMatches(rows[from], folded)) return from;
    return std::nullopt;
}

std::optional<std::size_t> FindIndexRow(std::span<const SongRow> rows, std::string_view text) {
    // Compared exactly, without folding or number reading: "7" does not find "07". The first of
    // several equal indexes wins.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].columns.empty() && rows[i].columns[0] == text) return i;
    return std::nullopt;
}

int CompareColumnTexts(std::string_view a, std::string_view b) {
    return CompareKeys(KeyOf(a), KeyOf(b));
}

void SortRows(SongList& list, int column, bool ascending) {
    // The keys are made once per row rather than in each comparison, as folding and number reading
    // cost far more than comparing. They view the rows' texts, so the list is reordered only after
    // the sort has finished.
    std::vector<SortKey> keys;
    keys.reserve(list.size());
    for (const SongRow& row : list.rows())
        keys.push_back(KeyOf(column == kCaptionColumn
                                 ? std::string_view(row.caption)
                                 : row.Column(static_cast<std::size_t>(column))));
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        int c = CompareKeys(keys[x], keys[y]);
        // Descending order turns the comparison round instead of reversing the result, so rows
        // with identical texts keep their present order both ways.
        return ascending ? c < 0 : c > 0;
    });
    list.Reorder(order);
}

std::string ProposedReplaceFolder(std::span<const SongRow> rows,
                                  std::optional<std::size_t> selected) {
    // Starts at the selected row, or the first, and passes over comment rows. A selection beyond
    // the end, or only comments from there on, gives an empty text.
    for (std::size_t i = selected.value_or(0); i < rows.size(); ++i)
        if (!rows[i].IsComment()) return std::string(FolderPart(rows[i].entry.Path));
    return {};
}

bool ReplacePaths(SongList& list, std::string_view from, std::string_view to) {
    if (from.empty()) return false;
    // Backslashes are turned only when the old prefix has them and the new one does not: replacing
    // "D:\Midi\" by "/music/" makes "D:\Midi\Pop\a.mid" into "/music/Pop/a.mid".
    bool slashes =
        from.find('\\') != std::string_view::npos && to.find('\\') == std::string_view::npos;
    bool changed = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SongRow& row = list[i];
        bool pathHit = row.entry.Path.compare(0, from.size(), from) == 0;
        bool pictureHit = row.columns.size() >= kColumnCount &&
                          row.columns[kColumnPicture].compare(0, from.size(), from) == 0;
        // Rows without a hit are passed over, so Update is called only for rows where the path or
        // the picture begins with `from`.
        if (!pathHit && !pictureHit) continue;
        // One hit is enough to get here; Replace tests each field again and leaves the other alone
        // if it begins differently.
        list.Update(i, [&](SongRow& r) {
            Replace(r.entry.Path, from, to, slashes);
            if (r.columns.size() >= kColumnCount)
                Replace(r.columns[kColumnPicture], from, to, slashes);
        });
        changed = true;
    }
    return changed;
}

}  // namespace trovela
