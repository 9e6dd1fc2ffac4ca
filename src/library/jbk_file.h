#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// The catalogue file ".jbk": a 12-byte header (magic, number of records, version 1) and one
// record per row, every integer 32-bit little-endian, every text counted. A record starts with
// its own length, so records of any length are read and written (no fixed buffer).
inline constexpr std::int32_t kJbkMagic = 0xBCBD;
// Older files: their records have no index column; the reader numbers the rows.
inline constexpr std::int32_t kJbkOldMagic = 0xBCBC;
inline constexpr std::int32_t kJbkVersion = 1;

struct JbkReadResult {
    enum Status {
        Ok,
        BadMagic,   // not a catalogue file: no rows ("ifngood")
        ReadError,  // cut short or damaged: the rows read so far stay ("filnread")
    };
    Status status = Ok;
    std::vector<SongRow> rows;
    // What was wrong, for a reader who wants to know ("record 12 is cut short").
    std::string detail;
};

// Reads the rows of a ".jbk" file's bytes. Kind and member kind come from the low byte of
// their integers; the reserved bytes are not looked at. Never reads past the bytes given.
JbkReadResult ReadJbk(std::span<const std::uint8_t> bytes);

// The bytes of a ".jbk" file holding the rows (magic 0xBCBD, version 1).
std::vector<std::uint8_t> WriteJbk(std::span<const SongRow> rows);

}  // namespace trovela
