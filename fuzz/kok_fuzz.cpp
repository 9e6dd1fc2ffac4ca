// A ".kok" file from any bytes: binary KDT or KOK text, built in syllables.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lyric_fuzz_checks.h"
#include "lyrics/kok_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trovela::TLyricEntries entries(trovela::TEntryOrder::FileOrder);
    const trovela::TKokKind kind = trovela::ReadKokFile(std::span(data, size), entries);
    for (const trovela::XList& e : entries.Items)
        if (e.Text.size() > 512 && kind == trovela::TKokKind::Kdt) std::abort();
    trovela::fuzz::CheckEntries(
        entries, trovela::TEntryBuild::Syllables,
        kind == trovela::TKokKind::Kdt ? trovela::kKdtLineMarks : trovela::kKokTextLineMarks);
    return 0;
}
