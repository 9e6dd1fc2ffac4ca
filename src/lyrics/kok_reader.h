#pragma once

#include <span>
#include <string_view>

#include "lyrics/lyric_entries.h"

namespace trovela {

// The two forms of a ".kok" file.
enum class TKokKind {
    None,  // neither form gave an entry
    Kdt,   // binary: "KDT" signature, then entries of a time in ms and a text
    Text,  // text: "syllable;seconds;" pairs, seconds with a decimal comma
};

// The line marks of each form, for BuildFromEntries.
inline constexpr std::string_view kKdtLineMarks = "/\\";
inline constexpr std::string_view kKokTextLineMarks = "\n\r";

// Reads a binary KDT file into `entries` (which keeps file order). False, with nothing added,
// when the signature is not "KDT".
bool ReadKdt(std::span<const std::uint8_t> bytes, TLyricEntries& entries);

// Reads a KOK text: on every line, "text;time;" pairs from its start for as long as they
// follow one another; each pair adds an entry at the time in ms (seconds with a comma or a
// point, rounded), and a line that gave pairs adds "\n" 200 ms after its last time. A pair
// whose time is not a number ends the line. Returns whether any pair was read.
bool ReadKokText(std::string_view text, TLyricEntries& entries);

// A ".kok" file: KDT when it says so, else KOK text.
TKokKind ReadKokFile(std::span<const std::uint8_t> bytes, TLyricEntries& entries);

}  // namespace trovela
