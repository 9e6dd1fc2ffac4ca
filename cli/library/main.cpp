// trovela-library: song folders, zip archives, catalogues and MP3 tags from a terminal.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command.h"

namespace trovela::library_cli {

namespace {
// The vector lives inside the function so that it is constructed on the first call. Registrations
// run as static constructors in other source files, in no fixed order between them, and a vector
// at namespace scope might not exist yet when the first one pushes its command.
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

int UsageError(const std::string& reason, const char* usage) {
    std::fprintf(stderr, "trovela-library: %s\nusage: trovela-library %s\n", reason.c_str(), usage);
    return 2;
}

}  // namespace trovela::library_cli

namespace {
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const auto& command : trovela::library_cli::Commands())
        std::fprintf(out, "  trovela-library %s\n", command.usage);
}
}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists. Asking for help prints to
    // standard output and gives 0; giving no command prints the same text to standard error and
    // gives 2.
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : trovela::library_cli::Commands()) {
        if (name != command.name) continue;
        // An exception that escapes a command ends here as one line on standard error and exit
        // code 1, apart from the 2 of bad arguments.
        try {
            return command.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "trovela-library: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "trovela-library: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
