#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "library/id3v1.h"
#include "library/tk_item.h"

namespace trovela {

// What the MP3 tag editor lets the user change: the texts as song text (bytes as stored in
// the tag, see SongTextFromUtf8) and the genre number (-1: none chosen).
struct Mp3TagEdit {
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    int Genre = -1;
};

inline constexpr std::size_t kTagTextWidth = 30;  // title, artist, album
inline constexpr std::size_t kTagYearWidth = 4;

// The first `width` bytes of a text; a text in UTF-8 is cut before the character that does
// not fit whole, so no broken character is stored.
std::string CutToWidth(std::string_view text, std::size_t width);

// Song text of a text typed by the user (UTF-8): Windows-1252 bytes when every character has
// one (what tags and song files of that time hold), else the UTF-8 itself.
std::string SongTextFromUtf8(std::string_view utf8);

// The tag to write: `read` (as read from the file, so its comment and track stay) with the
// edited fields, each cut to its width.
Id3v1Tag EditedTag(Id3v1Tag read, const Mp3TagEdit& edit);

// How writing a tag went.
struct TagWriteResult {
    bool written = false;
    // The file's permissions could not be read ("Attrib error"); the write was tried anyway.
    bool attribError = false;
    // The file could not be opened for writing, or the user declined to write a read-only
    // file ("filnopen"); the file is unchanged.
    bool openError = false;
    std::string reason;  // the system's words, for the log
};

// Writes `tag` into the file in place (over its tag, else appended). A file without write
// permission is written only when `askReadOnly(path)` says yes: its owner's write bit is set
// for the write and every permission bit is put back afterwards, so a read-only file stays
// read-only. Without that yes nothing is touched.
TagWriteResult WriteTagWithPermission(const std::string& path, const Id3v1Tag& tag,
                                      const std::function<bool(const std::string& path)>& askReadOnly);

// The row after a written tag: columns 1 to 5 from the stored (cut) texts and the genre's
// name ("Unknown" for none), and column 6 the picture when `picture` is given. Missing
// columns are added empty.
void UpdateRowFromTag(SongRow& row, const Id3v1Tag& written, const std::string* picture);

}  // namespace trovela
