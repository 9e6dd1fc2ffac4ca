#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trovela {

// The ID3 version 1 tag of an MP3 file: its last 128 bytes, "TAG" then fixed-width fields.
// Texts are the tag's bytes without the padding at their end.
struct Id3v1Tag {
    std::string Title;      // 30 bytes in the file
    std::string Artist;     // 30
    std::string Album;      // 30
    std::string Year;       // 4
    std::string Comment;    // 30, or 28 when the tag carries a track number
    std::string GenreName;  // the genre table's name of Genre
    // Genre number: -1 when the file has no tag; 0 to 143 from the table, 144 "Unknown".
    std::int32_t Genre = -1;
    // Track number of an ID3 1.1 tag (a zero byte ends a 28-byte comment, the track number
    // follows it); 0 when the tag has none.
    std::int32_t Track = 0;
};

inline constexpr std::size_t kId3v1Size = 128;
inline constexpr int kGenreCount = 145;  // names 0 to 144
inline constexpr int kUnknownGenre = 144;

// The name of a genre number: the table's name for 0 to 143, "Unknown" for any other.
std::string_view GenreName(int genre);

// Reads a tag from the last 128 bytes of a file. False, leaving the tag as it was, when
// they do not begin with "TAG" (or fewer than 128 bytes are given).
bool ReadId3v1(Id3v1Tag& tag, std::span<const std::uint8_t> last128);

// The 128 bytes of a tag: texts cut to their field's width and padded with spaces; the
// genre byte is Genre when below 144 (so -1 gives 0xFF), else 0.
std::array<std::uint8_t, kId3v1Size> EncodeId3v1(const Id3v1Tag& tag);

// Reads the tag of a file. False when the file has none; throws EFOpenError when the file
// cannot be opened or read.
bool ReadId3v1File(Id3v1Tag& tag, const std::string& path);

// Writes the tag into a file in place: over its last 128 bytes when they begin with "TAG",
// else appended, so writing twice makes the file 128 bytes longer only once. Throws
// EFOpenError when the file cannot be opened for writing, EFCreateError when the write fails.
void WriteId3v1File(const Id3v1Tag& tag, const std::string& path);

}  // namespace trovela
