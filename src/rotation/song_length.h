#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trovela {

// How long a song plays, in ms, read from its file: a MIDI or karaoke file as the sequencer
// times it (to its last channel message, with its tempo changes), a text karaoke file by its
// MIDI companion, an MP3 or Ogg file by its decoder's duration, a CD+G song by the MP3 (or
// Ogg) beside it. `member` names an archive member (the song entries' form, "\" between
// folders); an archive member is read from the archive, an MP3 one through a private
// temporary copy that is removed at once. Nothing when the file cannot be read, is of another
// kind (video), or gives no length.
//
// Threads: any thread; it touches no shared state, so a background thread calls it.
std::optional<std::int32_t> ReadSongLengthMs(const std::string& path, const std::string& member);

}  // namespace trovela
