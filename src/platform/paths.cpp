/*
 * Splits paths at their last slash and finds the data folder by looking for Trovela.ini.
 */
#include "platform/paths.h"

#include <filesystem>

namespace trovela {

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "songs/a.mid" gives "songs/"; a path without a slash has an empty folder part.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ProgramDataFolder(const std::string& programFolder, std::string_view installedData) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With an error code passed in, a failed check counts as "not there" instead of throwing.
    if (fs::is_regular_file(fs::path(programFolder) / "Trovela.ini", ec)) return programFolder;
    // Normalizing works on the text alone: "/usr/bin/" with "../share/trovela" becomes
    // "/usr/share/trovela".
    const fs::path installed = (fs::path(programFolder) / installedData).lexically_normal();
    if (fs::is_regular_file(installed / "Trovela.ini", ec)) return installed.string();
    return programFolder;
}

}  // namespace trovela
