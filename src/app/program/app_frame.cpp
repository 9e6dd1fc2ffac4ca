/*
 * Keeps two process-wide strings, the program folder and the start-up song, and turns command
 * lines and paths into the forms the program's start uses. A tail is joined by CommandTail, loses
 * its quotes in AdjustCommandTail and becomes an absolute path in HandOverPath, which skips the
 * blank the quote rule leaves in front. The remaining functions are pure: they split paths,
 * classify songs by extension and derive row colours.
 */
#include "app/program/app_frame.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace trovela {

namespace {

// Built on first use, so the order of static initialisation does not matter; AppDir returns a
// reference to this same string and so shows later changes.
std::string& AppDirValue() {
    static std::string value;
    return value;
}

std::string& StartupFileValue() {
    static std::string value;
    return value;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // The bytes go through unsigned char because toupper is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace

const std::string& AppDir() {
    return AppDirValue();
}

void SetAppDir(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    AppDirValue() = std::move(folder);
}

const std::string& StartupFile() {
    return StartupFileValue();
}

void SetStartupFile(std::string file) {
    StartupFileValue() = std::move(file);
}

std::string CommandTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail += ' ';
        tail += argument;
    }
    return tail;
}

std::string AdjustCommandTail(std::string tail) {
    if (!tail.empty() && tail.front() == '"') {
        tail.front() = ' ';
        tail.pop_back();
    }
    return tail;
}

std::string HandOverPath(std::string_view tail, const std::string& workingFolder) {
    const std::size_t first = tail.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    std::filesystem::path path{std::string(tail.substr(first))};
    // With working folder "/home/u", " ../a.kar" becomes "/home/u/../a.kar" and then
    // "/home/a.kar".
    if (path.is_relative()) path = std::filesystem::path(workingFolder) / path;
    // "." and ".." are folded as the system's full-path function does; links stay.
    return path.lexically_normal().string();
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int SongKindOfPath(std::string_view path) {
    const std::string name = NameOf(path);
    // Searching the name alone keeps a dot in a folder from counting: "/set.mid/readme" gives 0.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    const std::string ext = Upper(std::string_view(name).substr(dot));
    struct Kind {
        const char* extension;
        int kind;
    };
    static constexpr Kind kKinds[] = {
        {".REM", 2}, {".ZIP", 3},  {".KAR", 4}, {".MID", 5}, {".MIDI", 5},
        {".RMI", 5}, {".RIFF", 5}, {".TXK", 6}, {".MP3", 7}, {".DAT", 8},
        {".MPG", 8}, {".MPEG", 8}, {".AVI", 8}, {".CDG", 9}, {".OGG", 10},
    };
    for (const Kind& k : kKinds)
        if (ext == k.extension) return k.kind;
    return 0;
}

TRowShades ComputeRowShades(const QColor& window) {
    const int r = window.red();
    const int g = window.green();
    const int b = window.blue();
    auto shade = [](int red, int green, int blue) {
        // QColor is invalid with a negative component, so dark windows are clamped at 0; white
        // gives 249,249,249 as the first shade.
        return QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0));
    };
    return {shade(r - 6, g - 6, b - 6), shade(r - 24, g - 24, b - 6), shade(r - 18, g - 18, b),
            shade(r - 18, g - 18, b - 18)};
}

}  // namespace trovela
