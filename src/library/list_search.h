#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "library/song_list.h"

namespace trovela {

// Search, go to index, sorting and path replacement over the rows of a song list. Main
// thread.

// Upper case for searching and sorting: song text (UTF-8 or Windows-1252) as UTF-8 with
// Latin, Greek and Cyrillic letters in upper case.
std::string FoldForSearch(std::string_view songText);

// Whether a row matches an already folded search text: it occurs in the caption, else in
// the title when the row has one, else in the artist.
bool RowMatches(const SongRow& row, std::string_view foldedText);

// Find next: the first matching row after `selected` (none selected: after the first row),
// going round to the top; the selected row itself when it is the only match. None when no
// row matches or the list is empty.
std::optional<std::size_t> FindNextRow(std::span<const SongRow> rows, std::string_view text,
                                       std::optional<std::size_t> selected);

// Go to index: the first row whose index column equals the text exactly.
std::optional<std::size_t> FindIndexRow(std::span<const SongRow> rows, std::string_view text);

// Compares two column texts as the list's header sort does: two numbers by value, else the
// folded texts; a number sorts before a text. A total order, safe for std::sort.
int CompareColumnTexts(std::string_view a, std::string_view b);

// Sorts a list by a column (kCaptionColumn: the caption), keeping the order of equal rows.
inline constexpr int kCaptionColumn = -1;
void SortRows(SongList& list, int column, bool ascending);

// The folder proposed for path replacement: that of the first row that is not a comment,
// from the selected row (or the first) downwards; empty when there is none. The folder ends
// with its separator.
std::string ProposedReplaceFolder(std::span<const SongRow> rows,
                                  std::optional<std::size_t> selected);

// Replaces `from` by `to` at the start of every entry path and of every picture column
// (rows with seven values or more); comparisons are exact. When `from` is a folder written
// with "\" (a catalogue from another system) and `to` is not, the "\" in the rest of a
// replaced path become "/". True when anything changed.
bool ReplacePaths(SongList& list, std::string_view from, std::string_view to);

}  // namespace trovela
