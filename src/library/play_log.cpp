/*
 * Formats play log lines and writes them out in one go: the whole text is gathered in memory
 * first, so an empty log gives an empty file.
 */
#include "library/play_log.h"

#include <cstdint>

#include "platform/file_io.h"

namespace trovela {

std::string PlayLogLine(const std::string& dateTime, const std::string& path) {
    return dateTime + "  " + path;
}

void SavePlayLog(const std::string& path, const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\n');
    }
    WriteFileAtomically(path, bytes);
}

}  // namespace trovela
