// The title readers of karaoke, MIDI and text karaoke files from any bytes: they stop within
// the data and the limits they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "library/title_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    trovela::MemorySource source(bytes);
    trovela::TitleArtist kar = trovela::ReadKarTitles(source);
    if (kar.title.size() > 125 || kar.artist.size() > 125) std::abort();
    trovela::TitleArtist midi = trovela::ReadMidiTitles(bytes);
    if (midi.title.size() > 200 || midi.artist.size() > 60) std::abort();
    trovela::TitleArtist txk =
        trovela::ReadTxkTitles(bytes.first(std::min<std::size_t>(size, 1024)));
    if (txk.title.size() > 510 || txk.artist.size() > 510) std::abort();
    return 0;
}
