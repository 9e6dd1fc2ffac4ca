#pragma once

#include <string>
#include <string_view>

namespace trovela {

// The folder part of a path, up to and including its last "/", and the name after it.
// Any thread.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);

// The folder holding the program's data (the language file "Trovela.ini", help/, songs/):
// the program's own folder when the file is there (a build tree), else `installedData`
// taken from the program's folder when the file is there (an installed program: bin/ and
// share/trovela/ under one prefix), else the program's folder. Any thread.
std::string ProgramDataFolder(const std::string& programFolder, std::string_view installedData);

}  // namespace trovela
