// A zip archive's information blocks from any bytes. The input is read twice: as the text of
// a comment (every member named in it is looked up until its blocks run out), and as a whole
// archive whose directory and comment are read the way the folder scan reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/zip_archive.h"
#include "library/zip_comment.h"
#include "library/zip_member_names.h"

namespace {

void LookUpAll(const std::vector<std::string>& names, std::vector<std::string> lines) {
    std::string title, artist;
    for (const std::string& name : names) {
        std::size_t before = lines.size();
        if (trovela::FindMemberInfo(name, lines, title, artist)) {
            // A found block takes out its "BFIL" line at least, its title line at most too.
            if (lines.size() >= before || lines.size() + 2 < before) std::abort();
        } else if (lines.size() != before || !title.empty() || !artist.empty()) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = trovela::SplitLines(text);
    std::vector<std::string> names = {"A.KAR", "sub\\b.mid", ""};
    for (const std::string& line : lines)
        if (line.size() > 5) names.push_back(line.substr(5));
    LookUpAll(names, lines);
    trovela::JoinLines(lines);

    try {
        trovela::ZipArchive archive = trovela::ZipArchive::FromBytes(std::span(data, size));
        std::vector<std::string> members;
        for (const trovela::ZipMember& member : archive.Members()) {
            members.push_back(trovela::MemberNameOf(member.name));
            (void)trovela::IsSafeMemberName(members.back());
        }
        LookUpAll(members, trovela::SplitLines(archive.Comment()));
        for (std::size_t i = 0; i < archive.Members().size() && i < 4; ++i) {
            try {
                archive.ReadMember(i, 600);
            } catch (const trovela::EZipError&) {
            }
        }
    } catch (const trovela::EZipError&) {
    }
    return 0;
}
