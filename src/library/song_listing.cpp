/*
 * Turns song rows into the text of a listing file and works out how a list is cut into printed
 * pages. WriteListing builds the whole text in memory before it touches the file, and the page
 * functions are plain arithmetic on the row count.
 */
#include "library/song_listing.h"

#include <algorithm>

#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace trovela {

std::string ListingLine(const SongRow& row, std::string_view separator) {
    // A separator ";" becomes " ; ".
    std::string between(1, ' ');
    between.append(separator).push_back(' ');
    std::string line = SongTextToUtf8(row.Column(kColumnIndex));
    line += between;
    line += SongTextToUtf8(row.caption);
    // Runs to the columns the row really has, so lines may differ in their number of fields.
    for (std::size_t c = kColumnTitle; c < row.columns.size(); ++c) {
        line += between;
        line += SongTextToUtf8(row.columns[c]);
    }
    line += "\r\n";
    return line;
}

std::string ListingText(std::span<const SongRow> rows, std::string_view separator) {
    std::string text;
    for (const SongRow& row : rows) text += ListingLine(row, separator);
    return text;
}

void WriteListing(const std::string& path, std::span<const SongRow> rows, std::string_view separator) {
    const std::string text = ListingText(rows, separator);
    WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int PrintedPageCount(std::size_t rows, int perPage) {
    if (perPage <= 0) return 1;
    const std::size_t per = static_cast<std::size_t>(perPage);
    // Rounds up: 101 rows at 50 a page give (101 + 49) / 50 = 3 pages.
    return std::max<int>(1, static_cast<int>((rows + per - 1) / per));
}

PageRows RowsOfPage(std::size_t rows, int perPage, int page) {
    if (perPage <= 0 || page < 0) return {};
    const std::size_t first = static_cast<std::size_t>(page) * static_cast<std::size_t>(perPage);
    if (first >= rows) return {first, 0};
    // The last page may be short: of 120 rows at 50 a page, page 2 (counted from 0) starts at 100
    // and has 20.
    return {first, std::min<std::size_t>(static_cast<std::size_t>(perPage), rows - first)};
}

}  // namespace trovela
