/*
 * Converts member names between the "\" form of song entries and the "/" form of archives, checks
 * them before extraction, and finds them in an archive's directory. LocateMember ties the parts
 * together, trying ever looser forms of a name.
 */
#include "library/zip_member_names.h"

#include <algorithm>

#include "library/zip_archive.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only ASCII letters are folded; bytes of accented letters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

}  // namespace

std::string MemberNameOf(std::string_view archiveName) {
    std::string name(archiveName);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string ArchiveNameOf(std::string_view memberName) {
    std::string name(memberName);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The result points into the argument's characters, so these must outlive it. "a\b.kar" gives
// "b.kar", and a folder name ending in a separator gives an empty view.
std::string_view MemberFileName(std::string_view memberName) {
    std::size_t part = memberName.find_last_of("/\\");
    return part == std::string_view::npos ? memberName : memberName.substr(part + 1);
}

bool IsSafeMemberName(std::string_view memberName) {
    if (memberName.empty()) return false;
    if (memberName.front() == '/' || memberName.front() == '\\') return false;
    char first = memberName.front();
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (letter && memberName.size() >= 2 && memberName[1] == ':') return false;  // a drive
    if (memberName.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // Checks each part between separators of either kind: "songs\..\a.kar" is refused for its
    // second part, while "a..b" passes. The last part ends at size(), which moves start past it
    // and stops the loop.
    while (start <= memberName.size()) {
        std::size_t end = memberName.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = memberName.size();
        std::string_view part = memberName.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    std::string_view file = MemberFileName(memberName);
    return !file.empty() && file != "." && file != "..";
}

std::optional<std::size_t> LocateMember(const ZipArchive& archive, std::string_view memberName) {
    // Deleted members keep a slot with an empty name, which Locate would otherwise return.
    if (memberName.empty()) return std::nullopt;
    if (auto index = archive.Locate(memberName)) return index;
    std::string slashed = ArchiveNameOf(memberName);
    if (auto index = archive.Locate(slashed)) return index;
    std::string windows = slashed;
    OemToAnsi(windows);
    // When the conversion changes nothing, a second identical search is skipped.
    if (windows != slashed)
        if (auto index = archive.Locate(windows)) return index;
    // The last attempt uses the name with "/" but without the character-set conversion; the first
    // match in directory order wins.
    const auto& members = archive.Members();
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!members[i].name.empty() && EqualNoCase(members[i].name, slashed)) return i;
    return std::nullopt;
}

// Counts bytes and does not look for a dot: "song.kar" with "KOK" gives "song.KOK". A name shorter
// than three bytes is replaced entirely.
std::string ReplaceLastThree(std::string_view name, std::string_view replacement) {
    std::string result(name.substr(0, name.size() >= 3 ? name.size() - 3 : 0));
    result += replacement;
    return result;
}

}  // namespace trovela
