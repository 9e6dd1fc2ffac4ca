#pragma once

#include <string>
#include <string_view>

namespace trovela {

// The folder part of a path, up to and including its last "/", and the name after it.
// Any thread.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);

}  // namespace trovela
