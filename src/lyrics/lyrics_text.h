#pragma once

#include <string>

#include "lyrics/lyric_timeline.h"

namespace trovela {

// The lyrics as a text file ("Save lyrics"): the five title lines, each ended by CR LF; then
// every element's text in order, a line break element starting a new line (CR LF before its
// text); a final CR LF. Bytes as the song holds them, DOS text in the Windows character set.
std::string LyricsAsText(const TLyricTimeline& timeline);

// Writes LyricsAsText to `path`, replacing any old file only once the new one is complete.
// False when the file could not be written (the old one, if any, is left as it was).
bool SaveLyricsText(const TLyricTimeline& timeline, const std::string& path);

}  // namespace trovela
