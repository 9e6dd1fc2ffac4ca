#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lyrics/lyric_entries.h"

namespace trovela {

// The most bytes at the end of an MP3 file a Lyrics3 v2.00 tag and the ID3v1 tag after it
// can take: the block's size is written in six decimal digits.
inline constexpr std::size_t kLyrics3TailBytes = 999'999 + 143;

// The size digits, "LYRICS200" and the ID3v1 tag at the very end of a file with a block.
inline constexpr std::size_t kLyrics3TrailerBytes = 143;

// The size of the Lyrics3 block the last kLyrics3TrailerBytes (or more) of a file announce,
// "LYRICSBEGIN" included; 0 when they announce none.
std::size_t Lyrics3BlockSize(std::span<const std::uint8_t> tail);

// Whether the bytes (the end of an MP3 file) end with an ID3v1 tag preceded by a complete
// Lyrics3 v2.00 block: "LYRICSBEGIN" where the size before "LYRICS200" points.
bool HasLyrics3(std::span<const std::uint8_t> tail);

// Reads the Lyrics3 v2.00 block of the bytes: the "LYR" field as LRC text, "ETT" as the
// title, "EAR" as the artist, "EAL" (the album) in the "by" place; other fields are passed
// over. Returns whether the lyrics gave an entry.
bool ReadLyrics3(std::span<const std::uint8_t> tail, TLyricEntries& entries);

// The last kLyrics3TailBytes of a file (all of a smaller one). Throws EFOpenError when the
// file cannot be read.
std::vector<std::uint8_t> ReadFileTail(const std::string& path, std::size_t bytes);

}  // namespace trovela
