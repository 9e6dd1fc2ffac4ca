// A lyric text file from any bytes: byte-order marks and UTF-16 taken off, lines split
// whole at any line end, then read as LRC as ".txt" files are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lyric_fuzz_checks.h"
#include "lyrics/lrc_reader.h"
#include "lyrics/text_lyrics_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = trovela::LyricFileText(bytes);
    std::size_t total = 0;
    for (std::string_view line : trovela::SplitTextLines(text)) {
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        total += line.size();
    }
    if (total > text.size()) std::abort();
    trovela::TLyricEntries entries(trovela::TEntryOrder::Sorted);
    trovela::ReadLrcText(bytes, entries);
    trovela::fuzz::CheckEntries(entries, trovela::TEntryBuild::Lines, "");
    return 0;
}
