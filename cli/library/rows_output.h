#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "library/song_info_cache.h"
#include "library/tk_item.h"

namespace trovela::library_cli {

// A text field of the tab-separated output: song text shown as UTF-8, with "\" written "\\"
// and tab, line feed, carriage return and other control characters escaped, so every row
// stays one line of fields.
std::string Field(std::string_view songText);

// The kind of a row: "kar", "midi" ...; "zip:kar" for a member of an archive.
std::string KindField(const TKItem& entry);

// Fills title and artist of rows that have only their index, as the background reader does.
// `cache` may be null.
void FillTitles(SongRow& row, SongInfoCache* cache);

// The cache, unless --no-cache was given.
std::unique_ptr<SongInfoCache> OpenCache(bool wanted);

// Writes a whole text to standard output; false when that fails.
bool WriteOut(const std::string& text);

}  // namespace trovela::library_cli
