#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

class ZipArchive;

// The MP3 that plays with a ".cdg" song: the file of the same name whose extension is ".mp3"
// in any case (or, when there is none, ".ogg"), in the same folder (of the disk, or of the
// same archive). A name that differs only in ASCII case is taken when no exact one exists, as
// sets copied from other systems often spell the two files differently.
struct CdgPartner {
    bool found = false;
    // The MP3's path, or for an archive member its member name ("\" between folders).
    std::string name;
    // When not found: "No MP3 beside <the CDG>" (with the reason the folder or archive could
    // not be read, if that was the cause).
    std::string problem;
};

// The rule on its own: the partner of `cdgName` among the file names of its folder (names
// without folders), or empty when there is none.
std::string Mp3PartnerAmong(std::string_view cdgName, const std::vector<std::string>& names);

// The other way round: the ".cdg" among `names` whose audio partner is `audioName` (an
// ".mp3" or ".ogg" name), or empty.
std::string CdgPartnerAmong(std::string_view audioName, const std::vector<std::string>& names);
// The graphics of an MP3 or Ogg row, when a ".cdg" beside it (on disk or in its archive)
// takes it as its partner; `name` is a path, or a member name for an archive member. Other
// rows, and folders or archives that cannot be read, give found=false without a problem.
CdgPartner CdgPartnerOf(const TKItem& entry);

// The partner of a ".cdg" file on disk, looked for in its folder.
CdgPartner Mp3PartnerOfFile(const std::string& cdgPath);
// The partner of an archive's ".cdg" member (its name as a song entry keeps it).
CdgPartner Mp3PartnerOfMember(const ZipArchive& archive, std::string_view cdgMember);
// The partner of a song row: a ".cdg" file or a ".cdg" member of an archive. Other rows have
// none ("... is no CD+G song"). Opens the archive of a member row.
CdgPartner Mp3PartnerOf(const TKItem& entry);

}  // namespace trovela
