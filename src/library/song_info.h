#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/tk_item.h"

namespace trovela {

// What the information readers found for one entry.
struct SongInfo {
    // False only when the file (for a member: the archive or the member) cannot be opened;
    // title and artist are then empty.
    bool ok = false;
    // Never empty when ok: "-" stands for nothing found. Carriage returns and line feeds
    // inside became spaces. The bytes are the file's (no character-set conversion yet).
    std::string title;
    std::string artist;
    // The entry's new Size, when the reader found one.
    std::optional<std::int32_t> size;
};

// Reads title and artist of an entry from its file, by its effective kind: "@T" events of
// a karaoke file, the first two text events of a MIDI file, the first two lines of a text
// karaoke file, the ID3v1 tag of an MP3 file; nothing for the other kinds. Archive members
// are read from the archive in memory, never extracted. Any thread may call it.
SongInfo ReadSongInfo(const TKItem& entry);

// The companion of a text karaoke file: the path with its last three characters replaced by
// a three-letter extension ("MID"), in the case of the text file's own extension; the other
// case when only that one exists.
std::string CompanionPath(const std::string& path, const char* upperExtension);

}  // namespace trovela
