#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// How a folder is listed into a song list.
struct ScanOptions {
    // List the members of zip archives as rows ("archive contents").
    bool members = false;
    // List every sub-folder too, recursively.
    bool subfolders = false;
    // The list being filled is the catalogue: archives get no zip browser row.
    bool catalogueList = false;
    // Called with each folder before it is listed; returning false cancels the scan.
    std::function<bool(const std::string& folder)> onFolder;
    // Checked before each file; set from another thread to cancel.
    const std::atomic<bool>* cancel = nullptr;
    // Whether an MP3 song has lyrics of its own (asked with the song's path, or for a member
    // with its archive's); decides the row picture. None: no MP3 has lyrics.
    std::function<bool(const std::string& path)> hasLyrics;
    // The moment of listing, for the Recent mark (0: now).
    std::time_t now = 0;
};

// A zip archive found by a scan, for the zip browser's list.
struct ZipBrowserEntry {
    std::string caption;  // the archive's file name
    std::string path;     // its full path
    int picture = 0;      // 1 when its members are listed as rows, else 0
};

struct ScanProblem {
    enum Kind {
        FolderUnreadable,   // the folder's path is shown to the user
        ArchiveUnreadable,  // "Erreur dans le fichier zip %s" with the archive's path
    };
    Kind kind;
    std::string path;
    std::string reason;
};

struct ScanResult {
    // New rows, numbered from the first row number given to the scan: Position is the row
    // number, the index column the row number + 1. Zip comment blocks already gave title
    // and artist to the members they name.
    std::vector<SongRow> rows;
    std::vector<ZipBrowserEntry> archives;
    std::vector<ScanProblem> problems;
    bool cancelled = false;
    // ListNamedFile: some file answered to the name (even when it made no row).
    bool matched = false;
};

// Lists the songs of a folder, as a directory pane shows them: files in case-insensitive
// name order; a MIDI or video file gives no row when a ".txk" file of the same name stands
// for the pair; a ".dat" file only when it begins with "RIFF"; zip archives as zip browser
// entries and, when asked, as rows of their members. Only the song files are looked at with
// stat (for their date); no file is opened except ".dat" files and archives' directories.
// A plain function of the file system: any thread may run it, the rows go to the list after.
ScanResult ScanFolder(const std::string& folder, const ScanOptions& options, std::size_t firstRow);

// The names in folders already listed by ListNamedFile, so a list naming a thousand songs of
// one folder reads that folder once.
struct FolderIndex {
    std::map<std::string, std::vector<std::string>> names;
};

// Lists one named file of a folder at the end of a list (a catalogue line, a dropped file,
// an archive shown from the zip browser). A name holding "-" with its first "=" exactly three
// characters after the first "-" is cut before that "-"; trailing blanks go; a name without
// "." stands for every file of that name with any extension. The name is looked for as it
// is, then without regard to ASCII case, and, for a name that is not UTF-8 when
// `windowsNames` is set, as its Windows-1252 text converted to UTF-8. `matched` tells
// whether any file answered; no row and no match means the caller adds a "not found" row.
ScanResult ListNamedFile(const std::string& folder, std::string_view name,
                         const ScanOptions& options, std::size_t firstRow,
                         FolderIndex* index = nullptr, bool windowsNames = true);

// The file name of a path joined to a folder with one "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// The start of the Recent period: the same day of the previous month at the same time
// (clamped to that month's last day).
std::time_t RecentSince(std::time_t now);

}  // namespace trovela
