/*
 * Keeps two process-wide strings as function-local statics, built on first use; a setter changes
 * the text seen through references handed out earlier.
 */
#include "settings/program_frame.h"

namespace trovela {

namespace {

std::string& AppDirValue() {
    static std::string value;
    return value;
}

std::string& StartupFileValue() {
    static std::string value;
    return value;
}

}  // namespace

const std::string& AppDir() {
    return AppDirValue();
}

void SetAppDir(std::string folder) {
    // Empty stays empty, since a lone "/" would name the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    AppDirValue() = std::move(folder);
}

const std::string& StartupFile() {
    return StartupFileValue();
}

void SetStartupFile(std::string file) {
    StartupFileValue() = std::move(file);
}

}  // namespace trovela
