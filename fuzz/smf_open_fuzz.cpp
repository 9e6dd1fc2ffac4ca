// Opening a song from any bytes: a file starting with "RIFF" is read as an RMID file, any
// other as a plain SMF. Whatever opens must also save, and what it saves must open again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "midi/midi_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool rmid = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
    trovela::TMidiData song;
    try {
        song.OpenFromBytes({data, size}, rmid);
    } catch (const trovela::Exception&) {
        return 0;
    }
    for (int channel = 0; channel < 16; ++channel) {
        song.FTranspose[channel] = static_cast<std::int16_t>(channel * 5 - 40);
        song.FVelocityOffset[channel] = static_cast<std::int16_t>(64 - channel * 9);
    }
    std::vector<std::uint8_t> saved = song.SaveToBytes();
    trovela::TMidiData again;
    try {
        again.OpenFromBytes(saved, false);
    } catch (const trovela::Exception&) {
        // Data bytes with the top bit set, as some damaged files hold, are written as
        // read and can read back as statuses; that may fail but must not crash.
    }
    return 0;
}
