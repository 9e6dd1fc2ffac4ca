/*
 * Turns the program's arguments into a TCommandLine and prepares its file part, without a window
 * or a look at the disk. ParseCommandLine takes out the options and joins the remaining words into
 * a raw tail; the caller passes that tail through AdjustCommandTail before HandOverPath makes a
 * path of it. The functions share no state, so only the tail has to go through them in that order.
 */
#include "app/command_line.h"

#include <filesystem>

namespace trovela {

std::string CommandTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        // An empty argument before the first word adds no blank, but one between two words leaves
        // two blanks.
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
    // Only leading blanks go, such as the one AdjustCommandTail puts in place of a quote; trailing
    // blanks stay in the name.
    std::filesystem::path path{std::string(tail.substr(first))};
    // From "/home/songs", "../a.kar" becomes "/home/songs/../a.kar", which is then folded to
    // "/home/a.kar".
    if (path.is_relative()) path = std::filesystem::path(workingFolder) / path;
    // "." and ".." are folded as the system's full-path function does; links stay.
    return path.lexically_normal().string();
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    std::vector<std::string> words;
    // Stays true after a FILE word, so options may follow it; only "--" clears it.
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
        } else if (options && (argument == "--requests" || argument.starts_with("--requests="))) {
            line.requests = true;
            // "--requests" is 10 characters long, so a longer argument has "=" at index 10 and its
            // port from index 11.
            if (argument.size() > 10) {
                const std::string port = argument.substr(11);
                unsigned value = 0;
                // At most five digits keep the value within 99999, so the sum cannot overflow
                // before the range check; an empty port fails here too.
                bool digits = !port.empty() && port.size() <= 5;
                for (const char c : port) {
                    if (c < '0' || c > '9') digits = false;
                    if (digits) value = value * 10 + static_cast<unsigned>(c - '0');
                }
                if (!digits || value < 1024 || value > 65535) {
                    line.action = TCommandLine::Action::BadOption;
                    line.badOption = argument;
                    line.error = "--requests: the port must be a number from 1024 to 65535, not \"" +
                                 port + "\"";
                    return line;
                }
                line.requestsPort = static_cast<std::uint16_t>(value);
            }
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            line.action = TCommandLine::Action::BadOption;
            line.badOption = argument;
            return line;
        } else {
            // A lone "-" and an empty argument also end up here as words.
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
           "  --requests[=PORT]\n"
           "              take song requests from phones on the local network (on PORT,\n"
           "              else the port of the options)\n"
           "  --help      show this text and exit\n"
           "  --version   show the version and exit\n";
}

}  // namespace trovela
