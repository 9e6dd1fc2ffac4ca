/*
 * Finds a file that shares a song's name under another extension, even where the file system tells
 * capitals from small letters. FindBeside tries the exact name from PathBase first and lists the
 * folder only when that fails. File system errors during the search count as no match.
 */
#include "lyrics/lyric_file_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace trovela {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsRegular(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool SameTextNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperAscii(x) == UpperAscii(y);
           });
}

std::string PathBase(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.b/song" gives "a.b/song." and not
    // "a.".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".";
    return path.substr(0, dot + 1);
}

std::string FindBeside(const std::string& path, std::string_view extension) {
    const std::string wanted = PathBase(path) + std::string(extension);
    if (IsRegular(wanted)) return wanted;
    const std::filesystem::path wantedPath(wanted);
    const std::string name = wantedPath.filename().string();
    std::filesystem::path folder = wantedPath.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::vector<std::string> matches;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (SameTextNoCase(candidate, name) && IsRegular(it->path())) matches.push_back(candidate);
    }
    if (matches.empty()) return {};
    // Directory order is unspecified; sorting makes the choice repeatable, "SONG.LRC" before
    // "Song.lrc".
    std::sort(matches.begin(), matches.end());
    const std::string parent = wantedPath.parent_path().string();
    // The "." folder serves only for listing, so a bare song name gives back a bare file name.
    return parent.empty() ? matches.front() : parent + "/" + matches.front();
}

}  // namespace trovela
