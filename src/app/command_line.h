#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The small rules of the program's start that do not need a window. UI thread.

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

// The command line as Trovela reads it: options, then FILE (a song or a catalogue; the
// words that are not options are joined as CommandTail does, "--" ends the options).
struct TCommandLine {
    enum class Action { Run, Help, Version, BadOption };
    Action action = Action::Run;
    std::string tail;     // the file part, before AdjustCommandTail
    bool jukebox = false;  // --jukebox: the jukebox plays the catalogue named
    // --requests[=PORT]: phones may request songs; the port, when given, replaces the
    // options' port for this run (0: the options' port).
    bool requests = false;
    std::uint16_t requestsPort = 0;
    std::string badOption;
    // For BadOption: the sentence to print when the option is known but its value is not.
    std::string error;
};
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints (and an unknown option, after its complaint).
std::string UsageText();

}  // namespace trovela
