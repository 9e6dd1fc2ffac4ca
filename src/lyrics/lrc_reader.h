#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lyrics/lyric_entries.h"

namespace trovela {

// What reading LRC lines carries from one line to the next.
struct TLrcState {
    std::int32_t OffsetMs = 0;  // the "[offset:]" tag: positive values show the words earlier
};

// The milliseconds of a time tag's inside ("01:23.45", "1:02:03", "83"): up to three whole
// numbers separated by ':' (seconds; minutes and seconds; hours, minutes and seconds), then
// an optional fraction after '.' or ','. Nothing readable gives 0; the result is held to
// 0 .. INT32_MAX.
std::int32_t LrcTimeMs(std::string_view tag);

// Reads one LRC line (without its line end): the leading "[...]" tags, then the text. Every
// time tag adds an entry with the text (a single space when there is none); "ar", "ti" and
// "by" tags give the header values; "offset" is kept in `state`; other tags are passed over.
// Word tags "<mm:ss.xx>" inside the text (enhanced LRC) split the line into words, each an
// entry at its own time. Returns whether the line added an entry.
bool ReadLrcLine(std::string_view line, TLyricEntries& entries, TLrcState& state);

// Reads a whole LRC text (".lrc", ".txt", or a Lyrics3 "LYR" field): every line as above,
// then the "[offset:]" applied to every entry read. Returns whether any entry was added.
bool ReadLrcText(std::string_view text, TLyricEntries& entries);

}  // namespace trovela
