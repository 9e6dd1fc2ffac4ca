#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "library/tk_item.h"

namespace trovela {

class SongInfoCache;

// The texts the background reader puts into a row's title and artist columns.
struct RowInfo {
    bool ok = false;    // false when the file could not be opened (texts then empty)
    // Song text bytes after DecodeRowTexts: the Windows character set, or UTF-8.
    std::string title;
    std::string artist;
    std::optional<std::int32_t> size;  // the entry's new Size, when one was found
    bool fromCache = false;
};

// Texts that belong together (a row's title and artist, a catalogue's comments) as the lists
// keep them, read in the encoding they give together (platform/song_encoding.h) or in
// `chosen` ("" for none): Windows-1252 and DOS text in the Windows character set, other code
// pages as UTF-8. A page other than the Western ones is believed only when it is one of the
// offered pages and the texts hold a few bytes above ASCII; else each text by the old rule.
void DecodeListTexts(std::span<std::string* const> texts, const std::string& chosen);

// A row's title and artist as the lists keep them, read in the encoding they give together
// (platform/song_encoding.h) or in `chosen`, the one the user chose for the file in the
// karaoke window ("" for none): Windows-1252 and DOS text in the Windows character set as
// before, other code pages as UTF-8. The files themselves are never rewritten.
void DecodeRowTexts(std::string& title, std::string& artist, const std::string& chosen);

// Reads one row's title and artist as the background reader does: from the cache when the
// file (for a member: its archive) still has the size and date it was read with, else from
// the file, keeping the result in the cache; a choice of encoding kept for the file applies.
// Kinds that carry no texts give "-" without touching the disk. `cache` may be null. Runs on
// the calling thread (the background reader, or the main thread after a song was edited);
// the entry is a copy the caller owns.
RowInfo ReadRowInfo(const TKItem& entry, SongInfoCache* cache);

}  // namespace trovela
