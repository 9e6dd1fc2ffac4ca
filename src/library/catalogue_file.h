#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/folder_scan.h"
#include "library/tk_item.h"

namespace trovela {

enum class CatalogueFormat { Unknown, Jbk, Cat, M3u, M3u8 };

// The format of a catalogue file by its extension (any case).
CatalogueFormat CatalogueFormatOf(std::string_view path);

// The default of the language text "notfound" for a missing file of a text list.
inline constexpr std::string_view kNotFoundText = "Erreur, %s non trouvé";

struct CatalogueLoad {
    enum Status {
        Ok,
        CannotOpen,        // the file cannot be opened: nothing read
        BadFormat,         // a ".jbk" file with another magic ("ifngood")
        UnknownExtension,  // not ".jbk", ".cat", ".m3u" or ".m3u8" ("ifnexist")
        ReadError,         // damaged or cut short: the rows read so far stay ("filnread")
    };
    Status status = Ok;
    std::vector<SongRow> rows;
    std::string detail;  // the reason, in English, for the command-line tool
};

// Reads a catalogue by its extension. Text lists look their files up (see ResolveTextList)
// with the scan options given (archive contents, hasLyrics); their rows get titles later
// from the background reader, ".jbk" rows already have theirs. The catalogue's comments are
// read together in the encoding they give, or in `encoding` when one was chosen for the
// file (DecodeCommentTexts). Main thread.
CatalogueLoad LoadCatalogueFile(const std::string& path, const ScanOptions& options,
                                std::string_view notFound = kNotFoundText,
                                const std::string& encoding = "");

// Writes the rows as a ".jbk" file, replacing it atomically (a failed save leaves the old
// file whole). Throws EFCreateError.
void SaveCatalogueFile(const std::string& path, std::span<const SongRow> rows);

// True for the formats that are only read: saving them asks to convert to ".jbk".
bool NeedsJbkConversion(std::string_view path);
// The name a converted list is saved under: its extension replaced by ".jbk".
std::string JbkNameFor(std::string_view path);

}  // namespace trovela
