#pragma once

// The messages the capture device recorded, as the console's tests compare them.

#include <cstdint>
#include <vector>

#include "platform/devices/midi_capture.h"

namespace trovela::test {

// A channel message packed as the sequencer posts it: status | data 1 << 8 | data 2 << 16.
inline std::uint32_t Packed(int status, int d1, int d2 = 0) {
    return static_cast<std::uint32_t>(status | (d1 << 8) | (d2 << 16));
}

// The short messages the capture device received, packed, in order.
inline std::vector<std::uint32_t> ShortMessages(const TMidiCapture& capture) {
    std::vector<std::uint32_t> out;
    for (const TCapturedMessage& m : capture.Messages())
        if (m.kind == TCapturedMessage::Kind::Short) out.push_back(m.message);
    return out;
}

// The short messages of one kind (status high nibble) on one channel.
inline std::vector<std::uint32_t> MessagesOf(const std::vector<std::uint32_t>& all, int kind,
                                             int channel) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t m : all)
        if (static_cast<int>(m & 0xF0) == kind && static_cast<int>(m & 0x0F) == channel)
            out.push_back(m);
    return out;
}

// The channel messages the song itself sent (no controller resets).
inline std::vector<std::uint32_t> NotesAndPrograms(const std::vector<std::uint32_t>& all) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t m : all) {
        const int kind = static_cast<int>(m & 0xF0);
        if (kind == 0x80 || kind == 0x90 || kind == 0xC0) out.push_back(m);
    }
    return out;
}

// The system exclusive messages the capture device received.
inline std::vector<std::vector<std::uint8_t>> LongMessages(const TMidiCapture& capture) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const TCapturedMessage& m : capture.Messages())
        if (m.kind == TCapturedMessage::Kind::Long) out.push_back(m.bytes);
    return out;
}

}  // namespace trovela::test
