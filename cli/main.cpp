// trovela-midi: song files, the sequencer and the lyric timeline from a terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command.h"

namespace trovela::cli {

namespace {
// Constructed on first use, because the static registrations of the command files may run before
// any namespace-scope object of this file has been initialized.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}
}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
    Registry().push_back(command);
}

const std::vector<Command>& Commands() {
    return Registry();
}

}  // namespace trovela::cli

namespace {
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const auto& command : trovela::cli::Commands())
        std::fprintf(out, "  trovela-midi %s\n", command.usage);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    // At least two arguments are certain here, so argv + 2 is at most the end of the array; a
    // command given alone gets an empty list.
    std::vector<std::string> args(argv + 2, argv + argc);
    // The first command with the exact name runs and its result becomes the exit code. The loop is
    // left without a return only when no name matches.
    for (const auto& command : trovela::cli::Commands()) {
        if (name != command.name) continue;
        try {
            return command.run(args);
        } catch (const std::exception& e) {
            // Errors a command does not handle itself, such as those thrown while it works on a
            // song, give 1 here; an unknown command gives 2.
            std::fprintf(stderr, "trovela-midi: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "trovela-midi: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
