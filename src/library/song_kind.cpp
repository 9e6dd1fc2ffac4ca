/*
 * Sorts files into song kinds by the extension of their name, and turns a kind into a row picture
 * or a listing word. A name passes through ExtensionOf and then KindOfExtension, which searches
 * one fixed table; the two switches work from the kind alone. Nothing here keeps state, and the
 * extension is handed on as a view into the caller's text, so that text must outlive it.
 */
#include "library/song_kind.h"

#include <array>
#include <cstddef>

namespace trovela {

namespace {

struct ExtensionKind {
    std::string_view extension;
    SongKind kind;
};

// In the order the extensions are compared; the first equal one gives the kind.
constexpr std::array<ExtensionKind, 15> kExtensions = {{
    {".REM", skComment},
    {".ZIP", skArchive},
    {".KAR", skKar},
    {".MID", skMidi},
    {".MIDI", skMidi},
    {".RMI", skMidi},
    {".RIFF", skMidi},
    {".TXK", skTxk},
    {".MP3", skMp3},
    {".DAT", skVideo},
    {".MPG", skVideo},
    {".MPEG", skVideo},
    {".AVI", skVideo},
    {".CDG", skCdg},
    {".OGG", skOgg},
}};

bool EqualsUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Just `text` is folded, so `upper` must already be in capitals; a table entry with a
        // small letter would never match.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

SongKind KindOfExtension(std::string_view extension) {
    // Every table entry is 4 or 5 characters with its dot (".KAR", ".MPEG"); a longer or shorter
    // new entry needs these limits changed too.
    if (extension.size() < 4 || extension.size() > 5) return skUnknown;
    for (const ExtensionKind& entry : kExtensions)
        if (EqualsUpper(extension, entry.extension)) return entry.kind;
    return skUnknown;
}

std::string_view ExtensionOf(std::string_view name) {
    std::size_t part = name.find_last_of("/\\");
    std::size_t start = part == std::string_view::npos ? 0 : part + 1;
    std::size_t dot = name.rfind('.');
    // A dot before the last part belongs to a folder: in "a.b/song" the dot is at 1 and the part
    // starts at 4, so there is no extension.
    if (dot == std::string_view::npos || dot < start) return {};
    return name.substr(dot);
}

int PictureOfKind(SongKind kind, bool member, bool hasLyrics) {
    switch (kind) {
        case skKar:
            return member ? 6 : 2;
        case skMidi:
            return member ? 5 : 1;
        case skTxk:
            return member ? 7 : 3;
        case skMp3:
            // Lyrics change the picture of MP3 songs alone.
            return hasLyrics ? 15 : 11;
        case skOgg:
            return 11;
        case skVideo:
        case skCdg:
            return 29;
        case skArchive:
            return member ? kArchivePicture : kNoPicture;
        case skComment:
            return kCommentPicture;
        default:
            return kNoPicture;
    }
}

// Takes a plain int, so a number outside the enumeration, such as 1, gives "unknown".
std::string_view KindName(int kind) {
    switch (kind) {
        case skComment:
            return "comment";
        case skArchive:
            return "zip";
        case skKar:
            return "kar";
        case skMidi:
            return "midi";
        case skTxk:
            return "txk";
        case skMp3:
            return "mp3";
        case skVideo:
            return "video";
        case skCdg:
            return "cdg";
        case skOgg:
            return "ogg";
        default:
            return "unknown";
    }
}

}  // namespace trovela
