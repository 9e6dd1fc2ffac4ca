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

}  // namespace trovela
