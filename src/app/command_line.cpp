#include "app/command_line.h"

#include <filesystem>

namespace trovela {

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
    if (path.is_relative()) path = std::filesystem::path(workingFolder) / path;
    // "." and ".." are folded as the system's full-path function does; links stay.
    return path.lexically_normal().string();
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    std::vector<std::string> words;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            line.action = TCommandLine::Action::Help;
            return line;
        } else if (options && argument == "--version") {
            line.action = TCommandLine::Action::Version;
            return line;
        } else if (options && argument == "--jukebox") {
            line.jukebox = true;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            line.action = TCommandLine::Action::BadOption;
            line.badOption = argument;
            return line;
        } else {
            words.push_back(argument);
        }
    }
    line.tail = CommandTail(words);
    return line;
}

std::string UsageText() {
    return "Usage: trovela [OPTION]... [FILE]\n"
           "Plays karaoke songs (.kar, .mid, .rmi) and shows their lyrics.\n"
           "FILE is a song to play, or a catalogue (.jbk, .cat, .m3u, .m3u8) to open on the\n"
           "catalogue page. When Trovela already runs, FILE is handed to it.\n"
           "\n"
           "  --jukebox   start the jukebox over the catalogue FILE\n"
           "  --help      show this text and exit\n"
           "  --version   show the version and exit\n";
}

}  // namespace trovela
