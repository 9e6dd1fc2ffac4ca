/*
 * Renames, trashes, copies and moves song files, and renames or deletes members inside zip
 * archives, reporting trouble as a FileOpResult with a readable reason. Work on several files goes
 * in steps: the sources and targets are worked out, taken names are refused before anything is
 * touched, then the files move one by one, with the finished ones put back when a rename or copy
 * fails. Renames go through RenameNoReplace, so that a file already under the target name is kept;
 * its errno result also steers the callers, EXDEV sending them to a copy or to another trash
 * folder. Archive changes are gathered on an open ZipArchive and take effect with Commit.
 */
#include "library/song_file_ops.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "library/extraction.h"
#include "library/song_info.h"
#include "library/song_kind.h"
#include "library/zip_archive.h"
#include "library/zip_member_names.h"

namespace trovela {

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symbolic link whose target is gone still counts: its name is taken, and a
// rename onto it would replace the link.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// "/m/a.mid" gives "/m", "/a.mid" gives "/", and a bare "a.mid" gives "." so that the result can
// be used as a folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Cuts at either kind of slash, since the text may be typed by a user. "x/" gives an empty name,
// which the rename functions refuse.
std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Avoids a doubled slash after "/": TransferFiles compares the joined path with the original as
// text, and "//a.mid" would not match "/a.mid".
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The reason of a failed rename, as a user reads it.
std::string Reason(int error) {
    switch (error) {
        case EEXIST:
        case ENOTEMPTY:
            return "the name is taken";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EXDEV:
            return "it would cross to another file system, which a rename cannot do";
        case ENOENT:
            return "the file or the folder does not exist";
        case EROFS:
            return "the file system is read-only";
        default:
            return std::strerror(error);
    }
}

std::string RenameFailure(const FileMove& move, int error) {
    return "Unable to rename " + move.from + " to " + move.to + ": " + Reason(error);
}

// rename(2) that never replaces an existing file. Returns 0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean that the flag or the call is not supported here. Any other error is
    // the real answer, such as EEXIST, and must not reach the plain rename below, which replaces
    // files.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check, then rename (a small window, the best there is).
    if (Exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Undoes renames already done, the last first.
void UndoMoves(const std::vector<FileMove>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        ::rename(it->to.c_str(), it->from.c_str());
}

// Copies a file to `to` through a temporary beside it, never replacing a file there.
// Returns an empty text or the reason.
std::string CopyNoReplace(const std::string& from, const std::string& to) {
    // For "/m/a.mid" the temporary is "/m/.a.mid.trovela-copy-XXXXXX", with the X's filled in by
    // mkstemp. Being in the target's folder, it can take its final name by a rename within one
    // file system, so a half-written copy never stands under the real name.
    std::string hidden(1, '.');
    hidden += FileNameOf(to);
    hidden += ".trovela-copy-XXXXXX";
    std::string temporary = Join(FolderOf(to), hidden);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return "Unable to copy " + from + " to " + to + ": " + Reason(errno);
    ::close(fd);
    std::error_code error;
    // mkstemp has already created the empty file, so the copy must be allowed to overwrite it.
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) {
        const int status = RenameNoReplace(temporary, to);
        if (status == 0) return {};
        // The errno value goes into the same error variable as a failed copy, so both share the
        // removal of the temporary and the message below.
        error = std::error_code(status, std::generic_category());
    }
    ::unlink(temporary.c_str());
    return "Unable to copy " + from + " to " + to + ": " +
           (error.category() == std::generic_category() ? Reason(error.value()) : error.message());
}

// The kinds PlanRename accepts, where renaming means giving a file on disk a new name.
bool IsPlainRenamedKind(std::uint8_t kind) {
    return kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3 || kind == skVideo ||
           kind == skOgg;
}

// Percent-encodes a path for a ".trashinfo" record (RFC 2396 path characters kept).
std::string EncodePath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: isalnum needs that for values above 127, and so do the two
    // table lookups. 0xC3 gives indices 12 and 3, hence "%C3"; a blank becomes "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.!~*'()", c) != nullptr) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, as the trash must not depend on the current folder.
    if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] != '\0' ? home : "";
    if (base.empty()) {
        // Without a usable HOME the home folder comes from the user's password entry.
        if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir;
    }
    return base + "/.local/share/Trash";
}

// The top folder of the file system holding `path` (its mount point).
std::string TopFolderOf(const std::string& path) {
    // Climbs from `path` until the parent lies on another device. With a drive mounted at
    // "/media/usb", "/media/usb/a/b" climbs to "/media/usb" and stops there because "/media" has
    // another st_dev. The path must be absolute, since the climb ends at "/".
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "/";
    std::string current = path;
    while (current != "/") {
        const std::string parent = FolderOf(current);
        struct stat up {};
        if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) return current;
        current = parent;
    }
    return "/";
}

// Folders that exist already are no error. Mode 0700 is set on the last folder of the path,
// keeping other users out of it.
bool MakeFolders(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) return false;
    ::chmod(path.c_str(), 0700);
    return fs::is_directory(path, error);
}

// Moves `path` into one trash folder: reserves a name by creating its info record, then
// renames the file into "files/". Returns 0 or an errno value.
int TrashInto(const std::string& trash, const std::string& path, std::string* trashedAs) {
    if (!MakeFolders(trash + "/files") || !MakeFolders(trash + "/info")) return EACCES;
    const std::string name = FileNameOf(path);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record =
        "[Trash Info]\nPath=" + EncodePath(path) + "\nDeletionDate=" + date + "\n";
    // The first try keeps the plain name, later ones add a number: "a.mid", "a.mid.2", "a.mid.3"
    // and so on up to 9999, after which EEXIST is returned.
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string info = trash + "/info/" + candidate + ".trashinfo";
        // O_EXCL makes creating the record the reservation: of two programs trashing an "a.mid" at
        // once, one gets the name and the other sees EEXIST and tries the next.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written =
            ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        ::close(fd);
        const std::string target = trash + "/files/" + candidate;
        // A record cut short, on a full disk for instance, counts as EIO and the song stays where
        // it is.
        const int status = written ? RenameNoReplace(path, target) : EIO;
        // The name was free in "info/" but is taken in "files/", by a file without a record. The
        // new record is withdrawn, or it would describe that other file.
        if (status == EEXIST) {
            ::unlink(info.c_str());
            continue;
        }
        // The record goes here too, so no entry is left without its file. EXDEV also leaves this
        // way, and MoveToTrash then tries the trash folder of the file's own file system.
        if (status != 0) {
            ::unlink(info.c_str());
            return status;
        }
        if (trashedAs != nullptr) *trashedAs = target;
        return 0;
    }
    return EEXIST;
}

}  // namespace

// Finds the files that belong to a song by sharing its name: the "MID" file of an skTxk entry, the
// lyric files of an skMp3 one. Other kinds give an empty list. What is returned existed at the
// time of the call.
std::vector<std::string> CompanionFiles(const TKItem& entry) {
    std::vector<std::string> out;
    if (entry.Kind == skTxk) {
        const std::string mid = CompanionPath(entry.Path, "MID");
        if (Exists(mid)) out.push_back(mid);
    } else if (entry.Kind == skMp3) {
        const std::string_view extension = ExtensionOf(entry.Path);
        // The path without its extension; the lyric extensions below bring their own dot.
        const std::string base = entry.Path.substr(0, entry.Path.size() - extension.size());
        for (const char* lyric : {".lrc", ".txt", ".kok"}) {
            // The lyric file in either case of its extension.
            std::string lower = base + lyric;
            // Upper-casing starts at base.size(), so the folder and name keep their case:
            // "/m/Song.mp3" is tried with "/m/Song.lrc", then "/m/Song.LRC". A mixed "Song.Lrc" is
            // not looked for, and when both forms exist the lower-case one is taken.
            std::string upper = lower;
            for (std::size_t i = base.size(); i < upper.size(); ++i)
                upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
            if (Exists(lower))
                out.push_back(lower);
            else if (Exists(upper))
                out.push_back(upper);
        }
    }
    return out;
}

// Looks at the owner's write bit alone, whoever the caller is. A file that cannot be examined
// counts as not read-only.
bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Works out the renames without changing anything on disk. The typed text is a name without
// extension, with or without a folder: for "/m/a.mp3", typing "b" plans "/m/b.mp3", and typing
// "/n/b" plans "/n/b.mp3". A refusal is put in plan.check and leaves the moves empty.
RenamePlan PlanRename(const TKItem& entry, std::string_view typed) {
    RenamePlan plan;
    if (entry.Kind == skArchive || !IsPlainRenamedKind(entry.Kind)) {
        plan.check = FileOpResult::Failed("Only song files are renamed: " + entry.Path);
        return plan;
    }
    const std::string name = FileNameOf(typed);
    if (name.empty() || name == "." || name == "..") {
        plan.check = FileOpResult::Failed("The new name of " + entry.Path + " is empty");
        return plan;
    }
    const std::size_t slash = typed.find_last_of("/\\");
    std::string folder = slash == std::string_view::npos ? FolderOf(entry.Path)
                                                         : std::string(typed.substr(0, slash));
    // A typed "/b" has its slash at position 0, which leaves an empty folder text although the
    // root is meant.
    if (folder.empty()) folder = "/";
    const std::string base = Join(folder, name);
    const std::string to = base + std::string(ExtensionOf(entry.Path));
    if (to == entry.Path) {
        plan.check = FileOpResult::Failed("The name of " + entry.Path + " is unchanged");
        return plan;
    }
    // The song must come first: RenameSongFile takes the entry's new path from the front of the
    // list.
    plan.moves.push_back({entry.Path, to});
    // A companion takes the new base name but keeps its own extension, case included: "a.LRC"
    // beside "a.mp3" becomes "b.LRC".
    for (const std::string& companion : CompanionFiles(entry))
        plan.moves.push_back({companion, base + std::string(ExtensionOf(companion))});
    return plan;
}

FileOpResult ApplyMoves(const std::vector<FileMove>& moves) {
    // Looking at the targets first turns down a clash on the last file before the first one has
    // moved. RenameNoReplace still guards against a name taken after this check.
    for (const FileMove& move : moves)
        if (Exists(move.to)) return FileOpResult::Failed(RenameFailure(move, EEXIST));
    std::vector<FileMove> done;
    for (const FileMove& move : moves) {
        const int status = RenameNoReplace(move.from, move.to);
        if (status != 0) {
            UndoMoves(done);
            return FileOpResult::Failed(RenameFailure(move, status));
        }
        done.push_back(move);
    }
    return {};
}

FileOpResult RenameSongFile(TKItem& entry, std::string_view typed) {
    const RenamePlan plan = PlanRename(entry, typed);
    if (!plan.check.ok) return plan.check;
    FileOpResult result = ApplyMoves(plan.moves);
    // The entry follows the file only when the whole set was renamed; after a failure it keeps
    // pointing at the old name.
    if (result.ok) entry.Path = plan.moves.front().to;
    return result;
}

// Renames a member by adding its contents under the new name and deleting the old member, all
// within one Commit. Errors thrown on the way come back as a failed result, and the entry then
// keeps its old name.
FileOpResult RenameArchiveMember(TKItem& entry, std::string_view typed) {
    if (!entry.IsMember()) return FileOpResult::Failed("Not a member of an archive: " + entry.Path);
    const std::string name = FileNameOf(typed);
    if (name.empty() || name == "." || name == "..")
        return FileOpResult::Failed("The new name of " + entry.MemberName + " is empty");
    // The extension comes from the old name, as in PlanRename, so the kind of song cannot change
    // by renaming.
    const std::string newName = name + std::string(ExtensionOf(MemberFileName(entry.MemberName)));
    std::string work;
    FileOpResult result;
    try {
        ZipArchive archive = ZipArchive::OpenForUpdate(entry.Path);
        const std::optional<std::size_t> index = LocateMember(archive, entry.MemberName);
        if (!index)
            return FileOpResult::Failed("Zip error in " + entry.Path + "  File " +
                                        entry.MemberName + ": no such member");
        const std::string oldStored = archive.Members()[*index].name;
        if (oldStored == newName) return {};
        // Members the renamed ones replace.
        std::vector<std::pair<std::size_t, std::string>> renames{{*index, newName}};
        // An skTxk member takes its "MID" partner along, so that the two keep sharing a name.
        // Without a partner in the archive it is renamed alone.
        if (entry.MemberKind == skTxk) {
            if (std::optional<std::size_t> mid =
                    LocateMember(archive, ReplaceLastThree(entry.MemberName, "MID")))
                renames.push_back(
                    {*mid, name + std::string(ExtensionOf(archive.Members()[*mid].name))});
        }
        for (const auto& [from, to] : renames) {
            const std::optional<std::size_t> taken = LocateMember(archive, to);
            // A new name that leads back to the very member being renamed is no clash; one that
            // leads to any other member is.
            if (taken && *taken != from)
                return FileOpResult::Failed("Unable to rename " + entry.MemberName + " to " + to +
                                            " in " + entry.Path + ": the name is taken");
        }
        work = Join(ExtractionFolder(), "rename-XXXXXX");
        if (::mkdtemp(work.data()) == nullptr) {
            work.clear();
            return FileOpResult::Failed("Unable to rename " + entry.MemberName + ": " +
                                        Reason(errno));
        }
        for (std::size_t k = 0; k < renames.size(); ++k) {
            // The copies are called "0" and "1" after their place in the list, so a member's name
            // plays no part in the path on disk.
            const std::string copy = work + "/" + std::to_string(k);
            archive.ExtractMember(renames[k].first, copy);
            archive.AddFile(renames[k].second, copy);
        }
        // Added members go at the end, so the old indices still hold; the highest first.
        std::vector<std::size_t> old;
        for (const auto& rename : renames) old.push_back(rename.first);
        // Sorting through reverse iterators puts the largest first: {3, 7} becomes {7, 3}.
        std::sort(old.rbegin(), old.rend());
        for (std::size_t i : old) archive.DeleteMember(i);
        archive.Commit();
        // Comes after Commit, so that an exception there leaves the entry naming the member the
        // archive still has.
        entry.MemberName = MemberNameOf(newName);
    } catch (const std::exception& e) {
        result = FileOpResult::Failed(e.what());
    }
    // Stands outside the try block so that the work folder goes after an exception as well. A
    // failure to remove it does not change the result.
    if (!work.empty()) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return result;
}

// Removes the one member named by the entry; unlike RenameArchiveMember it does not look for a
// "MID" partner.
FileOpResult DeleteArchiveMember(const TKItem& entry) {
    if (!entry.IsMember()) return FileOpResult::Failed("Not a member of an archive: " + entry.Path);
    try {
        ZipArchive archive = ZipArchive::OpenForUpdate(entry.Path);
        const std::optional<std::size_t> index = LocateMember(archive, entry.MemberName);
        if (!index)
            return FileOpResult::Failed("Zip error in " + entry.Path + "  File " +
                                        entry.MemberName + ": no such member");
        archive.DeleteMember(*index);
        archive.Commit();
    } catch (const std::exception& e) {
        return FileOpResult::Failed(e.what());
    }
    return {};
}

FileOpResult MoveToTrash(const std::string& given, std::string* trashedAs) {
    std::error_code error;
    // The trash record needs the full path, so "/m/x/../a.mid" becomes "/m/a.mid". This is done on
    // the text alone: a symbolic link is not followed, and the link itself is what gets trashed.
    const std::string path = fs::absolute(given, error).lexically_normal().string();
    if (error || !Exists(path))
        return FileOpResult::Failed("Unable to move " + given + " to the trash: " + Reason(ENOENT));
    const std::string home = HomeTrash();
    int status = TrashInto(home, path, trashedAs);
    if (status == EXDEV) {
        // The file lies on another file system than the home trash, so a trash folder at the top
        // of its own is used, such as "/media/usb/.Trash-1000" for user id 1000. The search starts
        // from the file's folder because TopFolderOf follows links, and a linked file could lead
        // it to the wrong file system.
        const std::string top = TopFolderOf(FolderOf(path));
        status = TrashInto(Join(top, ".Trash-" + std::to_string(::getuid())), path, trashedAs);
    }
    if (status != 0)
        return FileOpResult::Failed("Unable to move " + path + " to the trash: " + Reason(status));
    return {};
}

// Accepts fewer kinds than a rename does: skVideo falls to the default and is refused.
FileOpResult TrashSongFiles(const TKItem& entry) {
    switch (entry.Kind) {
        case skKar:
        case skMidi:
        case skTxk:
        case skMp3:
        case skOgg:
            break;
        default:
            return FileOpResult::Failed("Only song files are deleted: " + entry.Path);
    }
    // Only an skTxk entry takes its companion to the trash; the lyric files of an skMp3 one stay
    // in place.
    const std::vector<std::string> companions =
        entry.Kind == skTxk ? CompanionFiles(entry) : std::vector<std::string>{};
    FileOpResult result = MoveToTrash(entry.Path);
    if (!result.ok) return result;
    for (const std::string& companion : companions) {
        FileOpResult more = MoveToTrash(companion);
        if (!more.ok) return more;
    }
    return result;
}

// Checks the whole list, then renames or copies file by file, and for a move across file systems
// removes the originals last. Until that last step a failure undoes what was done.
FileOpResult TransferFiles(const std::vector<std::string>& files, const std::string& folder,
                           TransferMode mode) {
    std::vector<FileMove> plan;
    for (const std::string& file : files) {
        const std::string to = Join(folder, FileNameOf(file));
        if (to == file) continue;  // already there
        if (!Exists(file))
            return FileOpResult::Failed("Unable to copy " + file + ": " + Reason(ENOENT));
        // Two sources with one name, "/a/x.mid" and "/b/x.mid", both pass here as neither has
        // arrived yet. The second then fails on the name the first has taken, and the first is
        // undone.
        if (Exists(to))
            return FileOpResult::Failed("Unable to copy " + file + " to " + to + ": " +
                                        Reason(EEXIST));
        plan.push_back({file, to});
    }
    std::vector<FileMove> moved;   // renamed: undone by renaming back
    std::vector<FileMove> copied;  // copied: undone by removing the copy
    auto undo = [&] {
        UndoMoves(moved);
        for (const FileMove& c : copied) ::unlink(c.to.c_str());
    };
    for (const FileMove& item : plan) {
        if (mode == TransferMode::Move) {
            const int status = RenameNoReplace(item.from, item.to);
            if (status == 0) {
                moved.push_back(item);
                continue;
            }
            // EXDEV alone falls through to the copy; other errors would not be cured by copying.
            if (status != EXDEV) {
                undo();
                return FileOpResult::Failed(RenameFailure(item, status));
            }
        }
        const std::string failure = CopyNoReplace(item.from, item.to);
        if (!failure.empty()) {
            undo();
            return FileOpResult::Failed(failure);
        }
        copied.push_back(item);
    }
    // A move across file systems: the originals go once every copy is whole.
    if (mode == TransferMode::Move) {
        // From here nothing is undone: the copies are complete, so a failure leaves the song in
        // both places rather than in neither.
        for (const FileMove& c : copied) {
            if (::unlink(c.from.c_str()) != 0)
                return FileOpResult::Failed("Copied " + c.from + " to " + c.to +
                                            " but could not remove the original: " + Reason(errno));
        }
    }
    return {};
}

}  // namespace trovela
