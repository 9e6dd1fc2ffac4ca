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

std::string_view StemOf(std::string_view name) {
    return name.substr(0, name.size() - ExtensionOf(name).size());
}

std::string NotBeside(std::string_view cdg) {
    return "No MP3 beside " + std::string(cdg);
}

}  // namespace

std::string Mp3PartnerAmong(std::string_view cdgName, const std::vector<std::string>& names) {
    const std::string_view stem = StemOf(cdgName);
    // Lower is better: the stem as written first, then ".mp3" as written; ties go to the
    // first name in byte order so that the choice never depends on the listing's order.
    int best = 4;
    std::string chosen;
    for (const std::string& name : names) {
        const std::string_view extension = ExtensionOf(name);
        if (!EqualNoCase(extension, ".mp3")) continue;
        const std::string_view other = StemOf(name);
        int rank;
        if (other == stem)
            rank = extension == ".mp3" ? 0 : 1;
        else if (EqualNoCase(other, stem))
            rank = extension == ".mp3" ? 2 : 3;
        else
            continue;
        if (rank < best || (rank == best && name < chosen)) {
            best = rank;
            chosen = name;
        }
    }
    return chosen;
}

CdgPartner Mp3PartnerOfFile(const std::string& cdgPath) {
    CdgPartner partner;
    const std::filesystem::path path(cdgPath);
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator folder(path.parent_path().empty() ? "." : path.parent_path(),
                                               error);
    for (; !error && folder != std::filesystem::directory_iterator(); folder.increment(error)) {
        std::error_code ignored;
        if (folder->is_regular_file(ignored)) names.push_back(folder->path().filename().string());
    }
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

CdgPartner Mp3PartnerOfMember(const ZipArchive& archive, std::string_view cdgMember) {
    CdgPartner partner;
    // Members are compared as the archive stores them, folder by folder.
    const std::string wanted = ArchiveNameOf(cdgMember);
    const std::size_t slash = wanted.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(wanted).substr(0, slash + 1);
    std::vector<std::string> names;
    for (const ZipMember& member : archive.Members()) {
        const std::string_view name = member.name;
        if (name.size() <= folder.size() || name.substr(0, folder.size()) != folder) continue;
        const std::string_view rest = name.substr(folder.size());
        if (rest.find('/') != std::string_view::npos) continue;  // a deeper folder
        names.emplace_back(rest);
    }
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
        CdgPartner partner;
        partner.problem = NotBeside(entry.Path + " (" + entry.MemberName + ")") + ": " + e.what();
        return partner;
    }
}

}  // namespace trovela
