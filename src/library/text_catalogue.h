#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/folder_scan.h"
#include "library/tk_item.h"

namespace trovela {

// The text song lists: ".cat" catalogues, ".m3u" and ".m3u8" play lists.
enum class TextListFormat {
    Cat,
    M3u,   // lines beginning with "#" are directives or comments and skipped
    M3u8,  // as M3u, and the text is UTF-8
};

// One meaningful line of a text list.
struct TextListLine {
    enum Kind {
        Comment,  // "@" + text: a comment row
        File,     // a file to list: folder (already made absolute) and name
    };
    Kind kind;
    std::string folder;
    std::string name;  // the file name, or the comment's text
};

// Splits a text list into its lines: each trimmed of blanks and control characters at both
// ends (a UTF-8 byte order mark at the start of the file is dropped); a line is split at its
// last "/" or "\" into folder and file name. A line with only a folder sets the current
// folder for the bare names after it; the first current folder is the list's own. Relative
// folders are taken from the list's folder; "\" becomes "/". Empty lines do nothing.
std::vector<TextListLine> ParseTextList(std::string_view text, const std::string& listFolder,
                                        TextListFormat format);

// The rows of a text list, as the library lists them: each file line through ListNamedFile,
// a "not found" comment row when no file answers (the text `notFound` with its "%s" replaced
// by the name, after the text rules), comment rows for "@" lines, whose texts are read
// together as DecodeCommentTexts does (in `encoding` when one was chosen for the list).
std::vector<SongRow> ResolveTextList(const std::vector<TextListLine>& lines,
                                     const ScanOptions& options, std::string_view notFound,
                                     TextListFormat format, const std::string& encoding = "");

// A catalogue's own comment texts (the title column of the rows at `comments`), decided
// together as the texts of one song are (DecodeListTexts): a catalogue is written in one
// code page, and one comment says too little about it. `encoding` is the one chosen for the
// catalogue file ("" for none).
void DecodeCommentTexts(std::vector<SongRow>& rows, std::span<const std::size_t> comments,
                        const std::string& encoding);

// "%s" in a language text replaced by a value (the first one only, as the texts hold one).
std::string FormatText(std::string_view text, std::string_view value);

}  // namespace trovela
