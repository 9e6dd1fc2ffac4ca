#pragma once

#include <string>

namespace trovela {

// The process-wide values of the program frame. UI thread only.

// The main window's caption while no song plays.
inline constexpr const char* kIdleCaption = "Trovela, Its Magic.";
// The application's title.
inline constexpr const char* kApplicationTitle = "Trovela";

// The folder of the executable, ending in "/": data files (language file, help folder, demo
// songs) are looked for there. Set when the main window is constructed.
const std::string& AppDir();
void SetAppDir(std::string folder);

// The song named on the command line of this start (after the quote rule), or empty.
const std::string& StartupFile();
void SetStartupFile(std::string file);

}  // namespace trovela
