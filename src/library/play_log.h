#pragma once

#include <string>
#include <vector>

namespace trovela {

// The play log: one line per started song, "DATE TIME" (the user's short date and long
// time formats, given by the caller), two blanks, the song's file (for an archive member the
// extracted file).
std::string PlayLogLine(const std::string& dateTime, const std::string& path);

// Saves the log's lines to `path`, one per line, replacing the file atomically. Throws
// EFCreateError (with the reason) when it cannot be written; the old file is kept then.
void SavePlayLog(const std::string& path, const std::vector<std::string>& lines);

}  // namespace trovela
