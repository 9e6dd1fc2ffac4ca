#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trovela {

class ZipArchive;

// Song entries keep a member's name with "\" between folders (catalogue files store that
// form); archives store "/". These convert between the two.
std::string MemberNameOf(std::string_view archiveName);
std::string ArchiveNameOf(std::string_view memberName);

// The member's file name without its folders.
std::string_view MemberFileName(std::string_view memberName);

// True when a member may be written below the extraction folder: a relative name that
// does not climb out with "..", has no drive ("C:") and is not empty.
bool IsSafeMemberName(std::string_view memberName);

// Finds a member named like an entry's MemberName: the name as it is, with "/" for "\",
// converted from the DOS to the Windows character set (names listed by older archive
// tools), and at last without regard to ASCII case. The index in the directory, or none.
std::optional<std::size_t> LocateMember(const ZipArchive& archive, std::string_view memberName);

// The member name with its last three characters replaced (a companion: "KOK", "MID").
std::string ReplaceLastThree(std::string_view name, std::string_view replacement);

}  // namespace trovela
