// The end of an MP3 file from any bytes: a Lyrics3 v2.00 tag is found only when it is whole,
// and its lyrics read as LRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lyric_fuzz_checks.h"
#include "lyrics/lyrics3_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    trovela::TLyricEntries entries(trovela::TEntryOrder::Sorted);
    const bool lyrics = trovela::ReadLyrics3(bytes, entries);
    if (lyrics && !trovela::HasLyrics3(bytes)) std::abort();
    trovela::fuzz::CheckEntries(entries, trovela::TEntryBuild::Lines, "");
    return 0;
}
