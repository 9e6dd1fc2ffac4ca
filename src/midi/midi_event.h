#pragma once

#include <cstdint>
#include <cstring>

namespace trovela {

#pragma pack(push, 1)
// One event of a track, 11 bytes, fields in this order. For system exclusive and meta
// events `Data` holds a reference to the payload (see TMidiTrack::Payload); for channel
// messages byte 0 and 1 are the data bytes. Written on the UI thread; the sequencer's timer
// thread reads them while a song plays (plain values, no locks).
struct TMidiEventData {
    std::int32_t Tick;    // absolute tick from the start of the track
    std::uint16_t Size;   // payload size in bytes; 0 for channel messages
    std::uint8_t Status;  // MIDI status byte (0x80-0xEF channel, 0xF0/0xF7 sysex, 0xFF meta)
    std::uint8_t Data[4];
};

// The body handed to TMidiTrack::InsertEvent: the last five bytes of a TMidiEventData.
struct TEventData {
    std::uint8_t Status;
    std::uint8_t Data[4];
};
#pragma pack(pop)

static_assert(sizeof(TMidiEventData) == 11, "event records are 11 packed bytes");
static_assert(sizeof(TEventData) == 5, "event bodies are 5 packed bytes");

using PMidiEventData = TMidiEventData*;

enum class TFindEventType { feFirst, feLast };

// Number of data bytes a status takes: 2 for 0x8n, 0x9n, 0xAn, 0xBn, 0xEn; 1 for 0xCn and
// 0xDn; 0 for the system statuses.
constexpr int DataBytesOf(std::uint8_t status) {
    switch (status >> 4) {
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xE:
            return 2;
        case 0xC:
        case 0xD:
            return 1;
        default:
            return 0;
    }
}

constexpr bool IsChannelStatus(std::uint8_t status) {
    return status >= 0x80 && status < 0xF0;
}
// Statuses whose record owns a payload block.
constexpr bool HasPayload(std::uint8_t status) {
    return status == 0xF0 || status == 0xF7 || status == 0xFF;
}

// The payload reference kept in Data (an index into the track's payload table).
inline std::uint32_t PayloadRefOf(const std::uint8_t data[4]) {
    std::uint32_t ref;
    std::memcpy(&ref, data, 4);
    return ref;
}
inline void SetPayloadRef(std::uint8_t data[4], std::uint32_t ref) {
    std::memcpy(data, &ref, 4);
}

}  // namespace trovela
