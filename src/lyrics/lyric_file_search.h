#pragma once

#include <string>
#include <string_view>

namespace trovela {

// A file beside `path` whose name is `path`'s name with `extension` (without its dot) in
// place of its own: the exact name when it exists, else the first such name (sorted) that
// differs only in ASCII case, as a Windows folder would find it. Empty when there is none or
// the folder cannot be read. Only regular files count.
std::string FindBeside(const std::string& path, std::string_view extension);

// The song path without its extension, its dot kept ("a/song.mp3" gives "a/song.").
std::string PathBase(const std::string& path);

// Whether ASCII `a` and `b` are the same text without regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);

}  // namespace trovela
