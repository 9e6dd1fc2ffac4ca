// A ".TXK" text from any bytes: titles, commands and syllables, then timed by a song
// without notes (every syllable starts after the last note, never at 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lyrics/lyric_timeline.h"
#include "lyrics/txk_reader.h"
#include "midi/midi_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trovela::TLyricTimeline timeline;
    const trovela::TTxkText text =
        trovela::ReadTxkText(std::string_view(reinterpret_cast<const char*>(data), size), timeline);
    if (text.LyricChannel < 0 || text.LyricChannel > 15) std::abort();
    trovela::TMidiData song;
    trovela::TimeTxkSyllables(song, timeline, text.LyricChannel);
    for (const trovela::IChain& e : timeline.Chain)
        if (!e.Text.empty() && e.StartTime <= 0) std::abort();
    return 0;
}
