#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// The information blocks of a zip archive's comment carry the titles and artists of its
// members: a line beginning with "BFIL" (any case) that names the member, then a title line
// and an artist line; a line beginning with "EFIL" may close a block.

// The comment of an archive split into lines (at CR LF, CR or LF); none when the file does
// not exist or is not a zip archive that can be read.
std::optional<std::vector<std::string>> ReadZipComment(const std::string& archivePath);

// A text split into lines the way the comment editor and the reader see it.
std::vector<std::string> SplitLines(std::string_view text);

// Looks the member up in the lines and takes its block out of them (each block serves once
// per listing of the archive). True when a "BFIL" line names the member; title and artist
// are the lines that follow it unless they begin a block ("BFIL") or close one ("EFIL"), and
// stay empty otherwise. A block whose "BFIL" line holds exactly the member's name wins over
// one that only contains it (so "A.KAR" does not take the block of "BA.KAR"); names compare
// without regard to ASCII case, "/" and "\" alike.
bool FindMemberInfo(std::string_view memberName, std::vector<std::string>& lines,
                    std::string& title, std::string& artist);

// A new information block for an archive: for each member of the directory, in directory
// order, and each row standing for that member of this archive, the lines "BFIL " + member
// name, the row's title and its artist.
std::vector<std::string> BuildInfoBlock(const std::string& archivePath,
                                        std::span<const std::string> directoryNames,
                                        std::span<const SongRow> rows);

// The lines joined with CR LF, as the comment editor gives them.
std::string JoinLines(std::span<const std::string> lines);

// Sets the archive's comment through libzip (written to a temporary file and renamed over the
// archive, so a failure leaves the old one whole). Text that is not UTF-8 is taken as
// Windows-1252 and stored as UTF-8, which is what zip comments hold. Throws EZipError, with
// "ReadOnly file" for an archive the user may not write.
void WriteZipComment(const std::string& archivePath, std::string_view text);

}  // namespace trovela
