/*
 * Pairs CD+G graphics files with the audio that belongs to them, in both directions, for plain
 * files and for members of a zip archive. The names beside the given one are listed first, then
 * compared purely as names; no file contents are looked at for the match. Mp3PartnerAmong holds
 * the matching rule, and CdgPartnerAmong is built on it so that both directions agree. The result
 * carries a full path for files and a member name for archives.
 */
#include "library/cdg_partner.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "library/song_kind.h"
#include "library/zip_archive.h"
#include "library/zip_member_names.h"

namespace trovela {

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// Takes off exactly what ExtensionOf returns, so a name without an extension is its own stem.
std::string_view StemOf(std::string_view name) {
    return name.substr(0, name.size() - ExtensionOf(name).size());
}

std::string NotBeside(std::string_view cdg) {
    return "No MP3 beside " + std::string(cdg);
}

}  // namespace

// Ranks run from 0 to 3 for MP3 and from 4 to 7 for Ogg, so the starting value of 8 loses to any
// candidate. For "Song.cdg", "Song.MP3" has rank 1, "song.mp3" 2 and "Song.ogg" 4. The result is
// empty when nothing matches.
std::string Mp3PartnerAmong(std::string_view cdgName, const std::vector<std::string>& names) {
    const std::string_view stem = StemOf(cdgName);
    // Lower is better: an MP3 before an Ogg Vorbis file, the stem as written first, then the
    // extension as written; ties go to the first name in byte order so that the choice never
    // depends on the listing's order.
    int best = 8;
    std::string chosen;
    for (const std::string& name : names) {
        const std::string_view extension = ExtensionOf(name);
        int rank;
        if (EqualNoCase(extension, ".mp3"))
            rank = extension == ".mp3" ? 0 : 1;
        else if (EqualNoCase(extension, ".ogg"))
            rank = extension == ".ogg" ? 4 : 5;
        else
            continue;
        const std::string_view other = StemOf(name);
        if (other != stem) {
            if (!EqualNoCase(other, stem)) continue;
            rank += 2;
        }
        // For "Song.cdg", both "song.mp3" and "SONG.mp3" have rank 2; "SONG.mp3" wins because
        // capitals come first in byte order.
        if (rank < best || (rank == best && name < chosen)) {
            best = rank;
            chosen = name;
        }
    }
    return chosen;
}

namespace {

// The names of the plain files in the folder of `path`.
std::vector<std::string> FilesBeside(const std::filesystem::path& path, std::error_code& error) {
    std::vector<std::string> names;
    // A bare file name has an empty parent path, which stands for the current folder.
    std::filesystem::directory_iterator folder(path.parent_path().empty() ? "." : path.parent_path(),
                                               error);
    // A failed step sets `error` and ends the loop with a partial list, so callers must check
    // `error` before using the names.
    for (; !error && folder != std::filesystem::directory_iterator(); folder.increment(error)) {
        std::error_code ignored;
        // An entry whose type cannot be read is skipped without failing the whole listing.
        if (folder->is_regular_file(ignored)) names.push_back(folder->path().filename().string());
    }
    return names;
}

// The names of the members in the same archive folder as `member` (as the archive stores
// them: "/" between folders), without that folder, which goes to `folder`.
std::vector<std::string> MembersBeside(const ZipArchive& archive, const std::string& member,
                                       std::string& folder) {
    const std::size_t slash = member.rfind('/');
    // Keeps the final slash, so that "cd/" does not match "cd2/a.mp3". For "cd/a.cdg", the member
    // "cd/a.mp3" is listed as "a.mp3" and "cd/x/b.mp3" is left out.
    folder = slash == std::string::npos ? std::string() : member.substr(0, slash + 1);
    std::vector<std::string> names;
    for (const ZipMember& m : archive.Members()) {
        const std::string_view name = m.name;
        if (name.size() <= folder.size() || name.substr(0, folder.size()) != folder) continue;
        const std::string_view rest = name.substr(folder.size());
        if (rest.find('/') != std::string_view::npos) continue;  // a deeper folder
        names.emplace_back(rest);
    }
    return names;
}

bool IsAudioName(std::string_view name) {
    return EqualNoCase(ExtensionOf(name), ".mp3") || EqualNoCase(ExtensionOf(name), ".ogg");
}

}  // namespace

// Asks the question backwards: a ".cdg" name counts only if Mp3PartnerAmong would choose exactly
// this audio name for it. With "Song.cdg", "Song.mp3" and "Song.ogg", the MP3 gets the graphics
// and the Ogg file gets none. `names` must contain the audio name itself, spelled the same way, or
// nothing is found.
std::string CdgPartnerAmong(std::string_view audioName, const std::vector<std::string>& names) {
    if (!IsAudioName(audioName)) return {};
    std::string chosen;
    for (const std::string& name : names) {
        if (!EqualNoCase(ExtensionOf(name), ".cdg")) continue;
        if (Mp3PartnerAmong(name, names) != audioName) continue;
        if (chosen.empty() || name < chosen) chosen = name;
    }
    return chosen;
}

// Having no graphics is normal for a song, so failures here return a partner that is not found and
// leave `problem` unset, unlike the functions below that look for the audio.
CdgPartner CdgPartnerOf(const TKItem& entry) {
    CdgPartner partner;
    const int kind = entry.EffectiveKind();
    if (kind != skMp3 && kind != skOgg) return partner;
    if (!entry.IsMember()) {
        const std::filesystem::path path(entry.Path);
        std::error_code error;
        const std::vector<std::string> names = FilesBeside(path, error);
        if (error) return partner;
        const std::string name = CdgPartnerAmong(path.filename().string(), names);
        if (name.empty()) return partner;
        partner.found = true;
        partner.name = (path.parent_path() / name).string();
        return partner;
    }
    try {
        ZipArchive archive = ZipArchive::Open(entry.Path);
        std::string folder;
        // The search runs on names as the archive stores them; MemberNameOf turns the result back
        // into the form that entries use.
        const std::string wanted = ArchiveNameOf(entry.MemberName);
        const std::vector<std::string> names = MembersBeside(archive, wanted, folder);
        // `folder` is the front part of `wanted`, so cutting off its length leaves the bare name
        // that the listed names are compared with.
        const std::string name = CdgPartnerAmong(std::string_view(wanted).substr(folder.size()), names);
        if (name.empty()) return partner;
        partner.found = true;
        partner.name = MemberNameOf(folder + name);
    } catch (const EZipError&) {
        // An archive that cannot be read has no graphics to show; the song plays as it is.
    }
    return partner;
}

CdgPartner Mp3PartnerOfFile(const std::string& cdgPath) {
    CdgPartner partner;
    const std::filesystem::path path(cdgPath);
    std::error_code error;
    const std::vector<std::string> names = FilesBeside(path, error);
    // A folder that cannot be listed is reported with the system's message, which tells it apart
    // from a folder that simply holds no matching audio.
    if (error) {
        partner.problem = NotBeside(cdgPath) + ": " + error.message();
        return partner;
    }
    const std::string name = Mp3PartnerAmong(path.filename().string(), names);
    if (name.empty()) {
        partner.problem = NotBeside(cdgPath);
        return partner;
    }
    partner.found = true;
    partner.name = (path.parent_path() / name).string();
    return partner;
}

// Works on an archive the caller has already opened and catches nothing itself; Mp3PartnerOf turns
// an EZipError into a problem text.
CdgPartner Mp3PartnerOfMember(const ZipArchive& archive, std::string_view cdgMember) {
    CdgPartner partner;
    // Members are compared as the archive stores them, folder by folder.
    const std::string wanted = ArchiveNameOf(cdgMember);
    std::string folder;
    const std::vector<std::string> names = MembersBeside(archive, wanted, folder);
    const std::string name =
        Mp3PartnerAmong(std::string_view(wanted).substr(folder.size()), names);
    if (name.empty()) {
        partner.problem = NotBeside(archive.Path() + " (" + std::string(cdgMember) + ")");
        return partner;
    }
    partner.found = true;
    partner.name = MemberNameOf(std::string(folder) + name);
    return partner;
}

// Entries of another kind are turned away before any folder or archive is read.
CdgPartner Mp3PartnerOf(const TKItem& entry) {
    if (entry.EffectiveKind() != skCdg) {
        CdgPartner none;
        none.problem = (entry.IsMember() ? entry.MemberName : entry.Path) + " is no CD+G song";
        return none;
    }
    if (!entry.IsMember()) return Mp3PartnerOfFile(entry.Path);
    try {
        ZipArchive archive = ZipArchive::Open(entry.Path);
        return Mp3PartnerOfMember(archive, entry.MemberName);
    } catch (const EZipError& e) {
        // Reports archive and member together, since the path alone does not tell which song
        // failed.
        CdgPartner partner;
        partner.problem = NotBeside(entry.Path + " (" + entry.MemberName + ")") + ": " + e.what();
        return partner;
    }
}

}  // namespace trovela
