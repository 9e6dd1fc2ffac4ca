#pragma once

#include <string>
#include <vector>

namespace trovela::cli {

// One sub-command of trovela-midi. Each command file registers itself with a static
// CommandRegistration, so adding a command touches no other file.
struct Command {
    const char* name;
    const char* usage;                                 // shown by "trovela-midi help"
    int (*run)(const std::vector<std::string>& args);  // args after the command name
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};

const std::vector<Command>& Commands();

}  // namespace trovela::cli
