#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/song_kind.h"

namespace trovela {

// The song entry behind a row of a song list: which file the row stands for and what kind
// of song it is. Texts are the bytes of the file system and of the files they came from.
struct TKItem {
    // Kind of the file itself; skArchive for a member of a zip archive; skComment for a
    // comment row.
    std::uint8_t Kind = skUnknown;
    // Full path of the file; for an archive member the full path of the archive.
    std::string Path;
    // Kind of the archive member (archive members only, else 0).
    std::uint8_t MemberKind = skUnknown;
    // Name of the member inside the archive with every "/" turned into "\" (members only).
    // Catalogue files store it in that form.
    std::string MemberName;
    // Size in bytes shown in the status bar: the file's, the member's uncompressed size, or
    // for a text karaoke file the size of its MIDI companion.
    std::int32_t Size = 0;
    // Row number the entry had when it was first listed; stored in catalogue files.
    std::int32_t Position = 0;
    // The file (for a member: its archive) is dated later than one month before the listing.
    bool Recent = false;

    TKItem() = default;
    explicit TKItem(std::uint8_t kind) : Kind(kind) {}

    // An entry whose kind follows from the path's extension.
    static TKItem FromPath(std::string path);

    bool IsMember() const { return Kind == skArchive && !MemberName.empty(); }
    // The kind that decides how the song is read and played: the member's for members.
    std::uint8_t EffectiveKind() const { return Kind == skArchive ? MemberKind : Kind; }
};

// Column values of a song row, in this order.
enum RowColumn : std::size_t {
    kColumnIndex = 0,
    kColumnTitle = 1,
    kColumnArtist = 2,
    kColumnStyle = 3,
    kColumnAlbum = 4,
    kColumnYear = 5,
    kColumnPicture = 6,
    kColumnCount = 7,
};

// One row of a song list (a directory pane, the catalogue, the clipboard list): its caption,
// its column values, its picture and the entry it owns. A row freshly listed has only the
// index column; the background reader adds title and artist. Comment rows have an empty
// caption and their text in the title column.
struct SongRow {
    std::string caption;
    std::vector<std::string> columns;
    int picture = -1;
    // Ticked: played by the jukebox in this session (drawn with a shade).
    bool checked = false;
    TKItem entry;
    // Identity of the row inside its list, given when it is inserted and kept while it moves:
    // a reader working on another thread finds "its" row again by it, never by position.
    std::uint64_t serial = 0;

    // The column value, or an empty text when the row has fewer columns.
    std::string_view Column(std::size_t index) const {
        return index < columns.size() ? std::string_view(columns[index]) : std::string_view();
    }
    void SetColumn(std::size_t index, std::string value);
    bool IsComment() const { return entry.Kind == skComment; }
};

// The caption of a song file's row: its file name without the extension (no folder part;
// "/" and "\" both separate folders).
std::string CaptionOfName(std::string_view path);

// The target's copy of a source row: caption, column values and picture, and a new entry
// holding the source's Path, MemberName, Kind, MemberKind and Size (Position and Recent
// stay empty).
SongRow CopyEntry(const SongRow& source);

// A comment row holding `text` (the caller has already applied the text rules).
SongRow MakeCommentRow(std::string text, std::string indexText);

}  // namespace trovela
