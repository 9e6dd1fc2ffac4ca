#pragma once

#include <cstdint>
#include <string_view>

namespace trovela {

// The kind of a song file, decided by its extension. The numbers are stored in catalogue
// files, so they are part of the file format and never change.
enum SongKind : std::uint8_t {
    skUnknown = 0,
    skComment = 2,  // ".REM"; comment rows of a list
    skArchive = 3,  // ".ZIP"; also the kind of every member of an archive
    skKar = 4,      // ".KAR"
    skMidi = 5,     // ".MID", ".MIDI", ".RMI", ".RIFF"
    skTxk = 6,      // ".TXK", a lyric text played with the ".MID" file of the same name
    skMp3 = 7,      // ".MP3"
    skVideo = 8,    // ".DAT", ".MPG", ".MPEG", ".AVI"
    skCdg = 9,      // ".CDG"
    skOgg = 10,     // ".OGG"
};

// The kind of an extension given with its dot (".kar"), compared without regard to ASCII
// case; any other extension, or none, is skUnknown.
SongKind KindOfExtension(std::string_view extension);

// The extension of a file name or path, with its dot: the text from the last "." of the last
// path part ("/" or "\" separate parts); empty when that part has no dot.
std::string_view ExtensionOf(std::string_view name);

// The kind of a file from its name's extension.
inline SongKind KindOfName(std::string_view name) {
    return KindOfExtension(ExtensionOf(name));
}

// True for the kinds a song row can play: kinds 3 to 10.
inline bool IsSongKind(int kind) {
    return kind >= skArchive && kind <= skOgg;
}

// Row pictures: positions in the library window's image list.
inline constexpr int kNoPicture = -1;
inline constexpr int kCommentPicture = 8;
inline constexpr int kArchivePicture = 4;

// The picture of a song row. `member` is set for a row that stands for a member of a zip
// archive; `hasLyrics` tells whether an MP3 song has lyrics of its own (then it gets the
// lyric picture). Kinds without a picture give kNoPicture.
int PictureOfKind(SongKind kind, bool member, bool hasLyrics);

// A short lower-case name of a kind for listings ("kar", "midi", "comment" ...).
std::string_view KindName(int kind);

}  // namespace trovela
