#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovela {

// A read-only INI file (the language file): "[Section]" lines followed by "key=value" lines.
// It reads as the usual INI-file functions do:
// - section names and keys compare without regard to case (ASCII and Latin-1 letters);
// - the value is the text after the first "=", without surrounding blanks; a value enclosed
//   in a pair of single or double quotation marks loses them; at most 2047 characters count;
// - the first section of a name and, inside it, the first entry of a key win;
// - lines without "=" and lines starting with ";" are ignored.
// Text is UTF-8; a line that is not valid UTF-8 is taken as Windows-1252 (older language
// files), so every text handed out is UTF-8.
// Immutable after construction; may be read from any thread.
class IniFile {
  public:
    static constexpr std::size_t kMaxValueChars = 2047;

    // An empty file: every lookup gives its default.
    IniFile() = default;
    // Parses bytes as they would be read from a file.
    static IniFile FromBytes(std::span<const std::uint8_t> bytes);
    static IniFile FromText(std::string_view text);
    // Reads a file; a missing or unreadable file reads as empty (the program works without it).
    static IniFile FromFile(const std::string& path);

    // The section names in the order of the file (each name once).
    std::vector<std::string> SectionNames() const;
    bool HasSection(std::string_view section) const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultText) const;

  private:
    struct Section {
        std::string name;
        // Keys folded to one case, so that a lookup costs the same however long the file.
        std::unordered_map<std::string, std::string> values;
    };
    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> section
};

// Compares two UTF-8 texts without regard to the case of ASCII and Latin-1 letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Converts one line of bytes to UTF-8: kept as it is when it is valid UTF-8, otherwise read
// as Windows-1252.
std::string LineToUtf8(std::string_view bytes);

}  // namespace trovela
