#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// What a file operation did: ok, or why it failed (a sentence naming the file). A failed
// operation has left every file where it was.
struct FileOpResult {
    bool ok = true;
    std::string error;
    static FileOpResult Failed(std::string why) { return {false, std::move(why)}; }
};

// One file to be renamed or moved, and where to.
struct FileMove {
    std::string from;
    std::string to;
    bool operator==(const FileMove&) const = default;
};

// The companion files that go with a plain song file wherever it goes, those that exist: the
// MIDI file of a text karaoke song ("X.mid"); the lyric files ".lrc", ".txt" and ".kok" of
// an MP3 song named like it. Other kinds have none.
std::vector<std::string> CompanionFiles(const TKItem& entry);

// A song file that may not be renamed: its owner may not write it (the file's read-only
// mark).
bool IsReadOnlyFile(const std::string& path);

// The renames that give a plain song file (kinds kar, midi, txk, mp3, video, ogg) the name
// typed in its row: `typed` may hold a folder (then the file moves there), its file-name part
// is the new name, and the file keeps its extension; every companion gets the same name
// with its own extension. The song's own rename comes first. Fails for other kinds, an empty
// name, and a name that would leave the song where it is.
struct RenamePlan {
    std::vector<FileMove> moves;
    FileOpResult check;
};
RenamePlan PlanRename(const TKItem& entry, std::string_view typed);

// Renames or moves files all or nothing: no target may exist beforehand (a name taken is
// refused, never overwritten), and when one rename fails (no permission, another file
// system, a vanished file) those already done are undone. Renames only: a move to another
// file system fails with its reason.
FileOpResult ApplyMoves(const std::vector<FileMove>& moves);

// Renames a plain song file and its companions (PlanRename, ApplyMoves) and sets the entry's
// Path to the new name when that succeeded.
FileOpResult RenameSongFile(TKItem& entry, std::string_view typed);

// Renames a member of a zip archive (and the ".mid" companion member of a text karaoke
// member): the typed name's file-name part with the member's extension, stored without
// folders. The archive is replaced in one step, only when everything could be written. The
// entry's MemberName takes the new name.
FileOpResult RenameArchiveMember(TKItem& entry, std::string_view typed);

// Deletes a member from its archive (the archive replaced in one step).
FileOpResult DeleteArchiveMember(const TKItem& entry);

// Moves a file (or folder) into the desktop's trash the freedesktop way: under
// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash) "files/" gets the file and "info/" a
// ".trashinfo" record of its old path and the date, so the desktop can put it back. A file
// on another file system than that trash goes to the trash of its own file system
// ("$topdir/.Trash-$uid"). `trashedAs` receives the path the file now has.
FileOpResult MoveToTrash(const std::string& path, std::string* trashedAs = nullptr);

// Sends a plain song file and its companion MIDI file (text karaoke songs) to the trash; the
// companion only after the song went. Other kinds than kar, midi, txk, mp3 and ogg are left.
FileOpResult TrashSongFiles(const TKItem& entry);

// Copies or moves files into a folder, keeping their names, all or nothing: a name already
// taken in the folder is refused; a failure undoes what was done. A move to another file
// system copies and then removes the originals.
enum class TransferMode { Copy, Move };
FileOpResult TransferFiles(const std::vector<std::string>& files, const std::string& folder,
                           TransferMode mode);

}  // namespace trovela
