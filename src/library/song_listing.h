#pragma once

#include <span>
#include <string>
#include <string_view>

#include "library/tk_item.h"

namespace trovela {

// The song listing file: one line per row in the list's order, the row's index, then its
// caption, then its further columns (title, artist, style, album, year, picture as far as
// the row has them), joined by the separator setting with a blank on each side, each line
// ended by CR LF. Texts are written as UTF-8. Any thread.
std::string ListingLine(const SongRow& row, std::string_view separator);
std::string ListingText(std::span<const SongRow> rows, std::string_view separator);

// Writes the listing, replacing the file atomically. Throws EFCreateError when it cannot.
void WriteListing(const std::string& path, std::span<const SongRow> rows, std::string_view separator);

// How a list is cut into printed pages of `perPage` rows: the number of pages (at least one,
// so an empty list prints its header) and the rows of a page.
int PrintedPageCount(std::size_t rows, int perPage);
struct PageRows {
    std::size_t first = 0;
    std::size_t count = 0;
};
PageRows RowsOfPage(std::size_t rows, int perPage, int page);

}  // namespace trovela
