// LRC text from any bytes (".lrc" files, tags, enhanced word times, offsets).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lyric_fuzz_checks.h"
#include "lyrics/lrc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    trovela::TLyricEntries entries(trovela::TEntryOrder::Sorted);
    trovela::ReadLrcText(text, entries);
    trovela::fuzz::CheckEntries(entries, trovela::TEntryBuild::Lines, "");
    return 0;
}
