#pragma once

#include <string>
#include <vector>

namespace trovela::library_cli {

// One sub-command of trovela-library. Each command file registers itself with a static
// CommandRegistration, so adding a command touches no other file.
struct Command {
    const char* name;
    const char* usage;                                 // shown by "trovela-library help"
    int (*run)(const std::vector<std::string>& args);  // args after the command name
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};

const std::vector<Command>& Commands();

// Reports bad arguments: the reason and the command's usage on standard error; gives 2.
int UsageError(const std::string& reason, const char* usage);

}  // namespace trovela::library_cli
