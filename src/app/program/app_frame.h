#pragma once

#include <QColor>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The process-wide values of the program frame, and the small rules of the program's start
// that do not need a window. UI thread only.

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

// The command-line tail: the arguments after the program's name, joined by single blanks
// (a path with blanks given without quotes thus comes back whole).
std::string CommandTail(const std::vector<std::string>& arguments);

// The quote rule of the start: when the tail begins with a double quote, that quote becomes
// a blank and the last character of the tail is removed (a quoted path thus becomes a blank
// followed by the path). Any other tail is kept as it is.
std::string AdjustCommandTail(std::string tail);

// The path a second start hands over: the tail from its first non-blank character, made
// absolute against `workingFolder` (no link is resolved). Empty when the tail is blank.
std::string HandOverPath(std::string_view tail, const std::string& workingFolder);

// The folder part of a path, up to and including its last "/", and the name after it.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);

// The kind of a song file by its extension (compared without case), as the song lists
// number them: 0 unknown, 2 comment ".REM", 3 ".ZIP", 4 ".KAR", 5 ".MID", ".MIDI", ".RMI",
// ".RIFF", 6 ".TXK", 7 ".MP3", 8 video (".DAT", ".MPG", ".MPEG", ".AVI"), 9 ".CDG", 10 ".OGG".
int SongKindOfPath(std::string_view path);
inline constexpr int kKarSongKind = 4;
inline constexpr int kMidiSongKind = 5;
inline constexpr int kTxkSongKind = 6;

// The four row shades the song lists draw with, derived from the window colour each time the
// main window is shown: odd rows, odd recent rows, even recent rows, rows with a ticked box.
using TRowShades = std::array<QColor, 4>;
TRowShades ComputeRowShades(const QColor& window);

}  // namespace trovela
