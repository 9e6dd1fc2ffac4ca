#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/tk_item.h"

namespace trovela {

class SongInfoCache;

// The texts the background reader puts into a row's title and artist columns.
struct RowInfo {
    bool ok = false;    // false when the file could not be opened (texts then empty)
    std::string title;  // song text bytes after the text rules (DetectOemText)
    std::string artist;
    std::optional<std::int32_t> size;  // the entry's new Size, when one was found
    bool fromCache = false;
};

// Reads one row's title and artist as the background reader does: from the cache when the
// file (for a member: its archive) still has the size and date it was read with, else from
// the file, keeping the result in the cache. Kinds that carry no texts give "-" without
// touching the disk. `cache` may be null. Runs on the calling thread (the background reader,
// or the main thread after a song was edited); the entry is a copy the caller owns.
RowInfo ReadRowInfo(const TKItem& entry, SongInfoCache* cache);

}  // namespace trovela
