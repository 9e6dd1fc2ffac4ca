#pragma once

#include <string>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// The private folder that receives extracted archive members: made once per run (mode 0700,
// a fresh name from mkdtemp) under the user's temporary folder ($TMPDIR, else /tmp) and
// removed with its content when the program exits. Throws EFCreateError when it cannot be
// made. Any thread may call it.
const std::string& ExtractionFolder();

// Removes the extraction folder now (the exit handler calls it too); the next call of
// ExtractionFolder makes a new one.
void RemoveExtractionFolder();

// Where a member is (or would be) extracted: the extraction folder + the member's name with
// "/" between its folders. Empty when the name is not safe (absolute, or climbing out with
// "..").
std::string ExtractedPath(const std::string& memberName);

// The real file of an entry, and what went wrong on the way (one message per failed
// extraction: "Zip error in <archive>  File <member>: <reason>"). On failure the path is
// still given, as the program goes on and lets the player report the missing file.
struct ResolvedFile {
    std::string path;
    std::vector<std::string> errors;
};

// The file to open for an entry. Plain files: kinds 4, 5, 7, 8, 9, 10 give Path; a text
// karaoke file gives itself for information and its MIDI companion for playing; other kinds
// give an empty path. Archive members are extracted into the extraction folder first; for
// playing also their "KOK" lyric companion (failures ignored) and, for a text karaoke
// member, its "MID" companion, whose path is then the result. A member found only under its
// DOS-converted name takes that name. Main thread.
ResolvedFile ResolveSongFile(TKItem& entry, bool forPlaying);
inline ResolvedFile InfoPath(TKItem& entry) {
    return ResolveSongFile(entry, false);
}
inline ResolvedFile PlayPath(TKItem& entry) {
    return ResolveSongFile(entry, true);
}

// Deletes what ResolveSongFile extracted for a member: the member, its "KOK" companion
// (unless it is a text karaoke member), its "MID" companion (when it is one) and the other
// half of an MP3+CDG pair. Errors are
// ignored; nothing happens for other entries.
void CleanExtracted(const TKItem& entry);

// Puts an extracted member that was edited back into its archive (with its "MID" companion
// for a text karaoke member and its "KOK" companion when that file exists), then
// CleanExtracted. Returns the failures, one message each; the archive is replaced only when
// every file could be added.
std::vector<std::string> StoreBackInArchive(const TKItem& entry);

}  // namespace trovela
