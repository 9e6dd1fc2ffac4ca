/*
 * Unpacks archive members into one private temporary folder, deletes them again and writes edited
 * ones back. ResolveSongFile turns an entry into a path that can be opened and may correct the
 * entry's member name on the way. CleanExtracted and StoreBackInArchive work out the same paths
 * again from that name, so they must get the entry as ResolveSongFile left it. Every extracted
 * path comes from ExtractedPath, which rejects names that would leave the folder and makes the
 * folder when it is first needed. Failures are mostly collected as messages, not thrown.
 */
#include "library/extraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "library/cdg_partner.h"
#include "library/song_info.h"
#include "library/zip_archive.h"
#include "library/zip_member_names.h"
#include "platform/exception.h"

namespace trovela {

namespace {

// Guards both the folder name and the handler flag below. An empty name means that no extraction
// folder exists at present.
std::mutex folderMutex;
std::string folder;
// Stays true after RemoveExtractionFolder, so a second folder in the same run does not register a
// second exit handler.
bool exitHandlerSet = false;

void RemoveAtExit() {
    RemoveExtractionFolder();
}

std::string ZipErrorText(const std::string& archive, const std::string& member,
                         const std::string& reason) {
    return "Zip error in " + archive + "  File " + member + (reason.empty() ? "" : ": " + reason);
}

// Makes the folders between the extraction folder and a member's file (mode 0700).
bool MakeParents(const std::string& path) {
    // The path must begin with the extraction folder and a "/", as ExtractedPath builds it; the
    // scan starts just behind that. For <root>/SONGS/A.MID it makes <root>/SONGS and then stops,
    // because no slash follows the file name.
    const std::string& root = ExtractionFolder();
    std::size_t at = root.size() + 1;
    while (true) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) return true;
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        // An existing entry is accepted only if it is a real folder. lstat does not follow links,
        // so a symbolic link in that place makes the extraction fail instead of leading it
        // elsewhere.
        struct stat st {};
        if (::lstat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        at = slash + 1;
    }
}

// Extracts a member into the extraction folder. The file is named after the member the
// archive holds (`foundName`, which may be spelled otherwise than `asked`) when
// `underFoundName` is set, else after the name asked for, so that callers find companions
// where they expect them.
bool ExtractOne(const ZipArchive& archive, const std::string& asked, bool underFoundName,
                std::string& foundName, std::string& reason) {
    if (!IsSafeMemberName(asked)) {
        reason = "the member name is absolute or leaves the extraction folder";
        return false;
    }
    std::optional<std::size_t> index = LocateMember(archive, asked);
    if (!index) {
        reason = "no such member";
        return false;
    }
    // The archive's spelling can differ from the name asked for and may become the destination, so
    // it has to pass the same check again.
    foundName = MemberNameOf(archive.Members()[*index].name);
    if (!IsSafeMemberName(foundName)) {
        reason = "the member name is absolute or leaves the extraction folder";
        return false;
    }
    // Can throw EFCreateError when the extraction folder cannot be made. That is not caught here,
    // so callers handle it besides the false result.
    std::string destination = ExtractedPath(underFoundName ? foundName : asked);
    if (!MakeParents(destination)) {
        reason = "cannot make the folder of " + destination;
        return false;
    }
    try {
        archive.ExtractMember(*index, destination);
    } catch (const EZipError& e) {
        reason = e.what();
        return false;
    }
    return true;
}

void RemoveQuietly(const std::string& path) {
    // ExtractedPath gives an empty path for a name it rejects.
    if (path.empty()) return;
    ::chmod(path.c_str(), 0600);
    ::unlink(path.c_str());
}

}  // namespace

// The lock covers the whole creation, so two threads asking at once get the same folder. The
// result refers to the shared string, which RemoveExtractionFolder clears; a caller that needs the
// name for longer must copy it.
const std::string& ExtractionFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!folder.empty()) return folder;
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, as its meaning would change with the working directory.
    // Trailing slashes are dropped next: "/var/tmp/" gives "/var/tmp/trovela-XXXXXX", whose X's
    // mkdtemp replaces in place.
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/trovela-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw EFCreateError("Unable to create a private folder in " + base + ": " +
                            std::strerror(errno));
    ::chmod(pattern.c_str(), 0700);
    // Set only after mkdtemp succeeded, so a failed call leaves the name empty and the next call
    // tries again.
    folder = pattern;
    if (!exitHandlerSet) {
        // Registered after the static string was constructed, so the handler runs before that
        // string is destroyed.
        std::atexit(RemoveAtExit);
        exitHandlerSet = true;
    }
    return folder;
}

void RemoveExtractionFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (folder.empty()) return;
    std::error_code ignored;
    // The error_code overload keeps file system errors from throwing during exit. The name is
    // cleared even if something could not be removed.
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

std::string ExtractedPath(const std::string& memberName) {
    // Tested first, so a rejected name does not cause the folder to be made. Any other name does,
    // even if nothing is extracted afterwards.
    if (!IsSafeMemberName(memberName)) return {};
    return ExtractionFolder() + "/" + ArchiveNameOf(memberName);
}

ResolvedFile ResolveSongFile(TKItem& entry, bool forPlaying) {
    ResolvedFile result;
    if (entry.Kind != skArchive) {
        switch (entry.Kind) {
            case skKar:
            case skMidi:
            case skMp3:
            case skVideo:
            case skCdg:
            case skOgg:
                result.path = entry.Path;
                break;
            case skTxk:
                result.path = forPlaying ? CompanionPath(entry.Path, "MID") : entry.Path;
                break;
            default:
                break;
        }
        return result;
    }
    std::string reason;
    try {
        ZipArchive archive = ZipArchive::Open(entry.Path);
        std::string found;
        // The corrected name must be stored before the companions are looked up, since their names
        // are derived from it. A failure here does not stop the companions from being tried.
        if (ExtractOne(archive, entry.MemberName, true, found, reason))
            entry.MemberName = found;  // the archive's own spelling, e.g. its DOS name
        else
            result.errors.push_back(ZipErrorText(entry.Path, entry.MemberName, reason));
        if (forPlaying) {
            std::string ignoredFound;
            std::string ignoredReason;
            // Written under the derived name, not the archive's spelling, so that CleanExtracted
            // and StoreBackInArchive find it by deriving the same name.
            ExtractOne(archive, ReplaceLastThree(entry.MemberName, "KOK"), false, ignoredFound,
                       ignoredReason);
            if (entry.MemberKind == skTxk) {
                std::string companion = ReplaceLastThree(entry.MemberName, "MID");
                if (!ExtractOne(archive, companion, false, ignoredFound, reason))
                    result.errors.push_back(ZipErrorText(entry.Path, companion, reason));
            }
            // The other half of an MP3+CDG pair goes beside it: the graphics play with their
            // sound.
            std::string partner;
            if (entry.MemberKind == skCdg) {
                const CdgPartner audio = Mp3PartnerOfMember(archive, entry.MemberName);
                if (audio.found) partner = audio.name;
            } else if (entry.MemberKind == skMp3 || entry.MemberKind == skOgg) {
                const CdgPartner graphics = CdgPartnerOf(entry);
                if (graphics.found) partner = graphics.name;
            }
            // The partner keeps the archive's spelling; RemovePairBeside later finds it without
            // regard to case.
            if (!partner.empty() && !ExtractOne(archive, partner, true, ignoredFound, reason))
                result.errors.push_back(ZipErrorText(entry.Path, partner, reason));
        }
    } catch (const EZipError& e) {
        result.errors.push_back(ZipErrorText(entry.Path, entry.MemberName, e.what()));
    } catch (const EFCreateError& e) {
        result.errors.push_back(ZipErrorText(entry.Path, entry.MemberName, e.what()));
    }
    // ExtractedPath may have to make the folder and can throw again, hence a second try block. The
    // path is then empty.
    try {
        if (forPlaying && entry.MemberKind == skTxk)
            result.path = ExtractedPath(ReplaceLastThree(entry.MemberName, "MID"));
        else
            result.path = ExtractedPath(entry.MemberName);
    } catch (const EFCreateError&) {
        result.path.clear();
    }
    return result;
}

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Removes the other half of an extracted MP3+CDG pair: the ".cdg", ".mp3" and ".ogg" files
// beside the member whose name differs from it in case at most (the partner rule's names).
void RemovePairBeside(const std::string& extracted) {
    const std::filesystem::path path(extracted);
    const std::string stem = path.stem().string();
    std::error_code error;
    std::filesystem::directory_iterator listing(path.parent_path(), error);
    // Names are gathered first and deleted afterwards, because deleting during the listing could
    // affect what the iterator still returns. For "Song.mp3" the list holds that file and
    // "SONG.CDG", but not "Song 2.cdg".
    std::vector<std::string> doomed;
    for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        const std::filesystem::path other = listing->path();
        const std::string extension = other.extension().string();
        if (!SameNoCase(other.stem().string(), stem)) continue;
        if (SameNoCase(extension, ".cdg") || SameNoCase(extension, ".mp3") ||
            SameNoCase(extension, ".ogg"))
            doomed.push_back(other.string());
    }
    for (const std::string& file : doomed) RemoveQuietly(file);
}

}  // namespace

void CleanExtracted(const TKItem& entry) {
    if (entry.Kind != skArchive || entry.MemberName.empty()) return;
    try {
        if (entry.MemberKind == skCdg || entry.MemberKind == skMp3 || entry.MemberKind == skOgg) {
            const std::string extracted = ExtractedPath(entry.MemberName);
            if (!extracted.empty()) RemovePairBeside(extracted);
        }
        // A pair member was already deleted above; the second attempt simply fails unnoticed.
        RemoveQuietly(ExtractedPath(entry.MemberName));
        if (entry.MemberKind == skTxk)
            RemoveQuietly(ExtractedPath(ReplaceLastThree(entry.MemberName, "MID")));
        else
            RemoveQuietly(ExtractedPath(ReplaceLastThree(entry.MemberName, "KOK")));
    } catch (const EFCreateError&) {
        // No extraction folder: nothing was extracted.
    }
}

std::vector<std::string> StoreBackInArchive(const TKItem& entry) {
    std::vector<std::string> errors;
    if (entry.Kind != skArchive || entry.MemberName.empty()) return errors;
    try {
        ZipArchive archive = ZipArchive::OpenForUpdate(entry.Path);
        // Adds one extracted file to the pending update. A missing file is an error only when
        // required, so an absent "KOK" companion is passed over.
        auto add = [&](const std::string& memberName, bool required) {
            std::string source = ExtractedPath(memberName);
            struct stat st {};
            if (source.empty() || ::stat(source.c_str(), &st) != 0) {
                if (required)
                    errors.push_back(ZipErrorText(entry.Path, memberName, "not extracted"));
                return;
            }
            // Replace the member under the name the archive has for it, if it has one.
            std::string name = ArchiveNameOf(memberName);
            if (auto index = LocateMember(archive, memberName))
                name = archive.Members()[*index].name;
            // Caught per file, so one failure still lets the remaining files be tried and
            // reported.
            try {
                archive.AddFile(name, source);
            } catch (const EZipError& e) {
                errors.push_back(ZipErrorText(entry.Path, memberName, e.what()));
            }
        };
        add(entry.MemberName, true);
        if (entry.MemberKind == skTxk) add(ReplaceLastThree(entry.MemberName, "MID"), true);
        add(ReplaceLastThree(entry.MemberName, "KOK"), false);
        if (errors.empty()) archive.Commit();
    } catch (const EZipError& e) {
        errors.push_back(ZipErrorText(entry.Path, entry.MemberName, e.what()));
    } catch (const EFCreateError& e) {
        errors.push_back(ZipErrorText(entry.Path, entry.MemberName, e.what()));
    }
    CleanExtracted(entry);
    return errors;
}

}  // namespace trovela
