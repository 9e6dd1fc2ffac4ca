#pragma once

#include <string_view>

namespace trovela {

// The kind of a song file by its extension (compared without case), as the song lists
// number them: 0 unknown, 2 comment ".REM", 3 ".ZIP", 4 ".KAR", 5 ".MID", ".MIDI", ".RMI",
// ".RIFF", 6 ".TXK", 7 ".MP3", 8 video (".DAT", ".MPG", ".MPEG", ".AVI"), 9 ".CDG", 10 ".OGG".
// Any thread.
int SongKindOfPath(std::string_view path);
inline constexpr int kKarSongKind = 4;
inline constexpr int kMidiSongKind = 5;
inline constexpr int kTxkSongKind = 6;

}  // namespace trovela
