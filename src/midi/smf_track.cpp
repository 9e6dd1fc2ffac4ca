// Reading and writing of one track chunk body (Standard MIDI File events).
#include <cstring>
#include <limits>

#include "midi/midi_data.h"
#include "midi/midi_errors.h"
#include "midi/midi_track.h"

namespace trovela {

namespace {

// Reads a track chunk body. Every read is checked against the end of the chunk: a body
// that ends inside an event is refused rather than read past.
class BodyCursor {
  public:
    BodyCursor(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    bool AtEnd() const { return pos_ >= length_; }
    std::size_t Position() const { return pos_; }

    std::uint8_t Byte() {
        if (pos_ >= length_) throw EMidiData("Track data ends inside an event");
        return bytes_[pos_++];
    }

    // Variable-length quantity: at most four bytes, as the file format allows.
    std::uint32_t Quantity() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = Byte();
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return value;
        }
        throw EMidiData("Invalid variable-length quantity");
    }

    const std::uint8_t* Skip(std::size_t count) {
        if (count > length_ - pos_) throw EMidiData("Track data ends inside an event");
        const std::uint8_t* start = bytes_ + pos_;
        pos_ += count;
        return start;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

constexpr std::int64_t kMaxTick = std::numeric_limits<std::int32_t>::max();

void AddDelta(std::int64_t& tick, std::uint32_t delta) {
    tick += delta;
    if (tick > kMaxTick) throw EMidiData("Event time out of range");
}

int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void TMidiTrack::Parse(const std::uint8_t* bytes, std::size_t length) {
    // First pass: count the events up to the first end-of-track and the payload bytes, and
    // note the program usage, the first program and the track's channel.
    std::size_t count = 0;
    std::size_t payloadBytes = 0;
    bool sawEnd = false;
    bool hasProgram = false;
    bool hasChannel = false;
    std::uint8_t running = 0;
    std::int64_t tick = 0;
    BodyCursor cursor(bytes, length);
    while (!cursor.AtEnd() && !sawEnd) {
        ++count;
        AddDelta(tick, cursor.Quantity());
        std::uint8_t b = cursor.Byte();
        bool explicitStatus = (b & 0x80) != 0;
        std::uint8_t status = b;
        if (!explicitStatus) {
            if (running == 0) throw EMidiData("Error in Running Status");
            status = running;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t size = cursor.Quantity();
            if (size > 0xFFFF) throw EMidiData("Event data too long (more than 65535 bytes)");
            cursor.Skip(size);
            payloadBytes += size;
        } else if (status == 0xFF) {
            std::uint8_t type = cursor.Byte();
            if (type == 0x2F) sawEnd = true;
            std::uint32_t size = cursor.Quantity();
            if (size > 0xFFFE) throw EMidiData("Event data too long (more than 65535 bytes)");
            cursor.Skip(size);
            payloadBytes += size + 1;
        } else if (status < 0xF0) {
            std::uint8_t data1 = b;
            if (explicitStatus) {
                data1 = cursor.Byte();
                running = status;
            }
            if (DataBytesOf(status) == 2) cursor.Byte();
            std::uint8_t channel = status & 0x0F;
            if ((status & 0xF0) == 0xC0) {
                FOwner->FPatchUse[data1 & 0x7F] |= static_cast<std::uint16_t>(1u << channel);
                if (!hasProgram) FPatch = data1;
                hasProgram = true;
            }
            if (!hasChannel) FChannel = static_cast<std::int8_t>(channel);
            hasChannel = true;
        }
        // Any other system status (0xF1 to 0xFE) carries nothing more.
    }

    // Second pass: store exactly the counted events. The first pass checked every byte of
    // them, so this one reads without bounds checks and writes the records in place.
    FMemory.SetSize(count * sizeof(TMidiEventData));
    if (payloadBytes > 0) {
        FArena.reset(new std::uint8_t[payloadBytes]);
        FArenaSize = payloadBytes;
    }
    std::uint8_t* arena = FArena.get();
    auto storePayload = [&](TMidiEventData& record, std::uint8_t* block) {
        FPayloads.push_back(block);
        SetPayloadRef(record.Data, static_cast<std::uint32_t>(FPayloads.size() - 1));
    };
    const std::uint8_t* p = bytes;
    auto quantity = [&p]() {
        std::uint32_t value = 0;
        std::uint8_t b;
        do {
            b = *p++;
            value = (value << 7) | (b & 0x7Fu);
        } while (b & 0x80);
        return value;
    };
    TMidiEventData* records = GetBuffer() + FCount;
    running = 0;
    std::int32_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        at += static_cast<std::int32_t>(quantity());
        std::uint8_t b = *p++;
        bool explicitStatus = (b & 0x80) != 0;
        std::uint8_t status = explicitStatus ? b : running;
        TMidiEventData& record = records[i];
        record.Tick = at;
        record.Size = 0;
        record.Status = status;
        if (status < 0xF0) {
            std::uint8_t data1 = b;
            if (explicitStatus) {
                data1 = *p++;
                running = status;
            }
            std::uint8_t data2 = DataBytesOf(status) == 2 ? *p++ : 0;
            record.Data[0] = data1;
            record.Data[1] = data2;
            record.Data[2] = 0;
            record.Data[3] = 0;
            if ((status & 0xF0) == 0x90) {
                if ((status & 0x0F) == FDrumChannel)
                    FOwner->FDrumKeyUse[data1 & 0x7F] |=
                        static_cast<std::uint16_t>(1u << FDrumChannel);
                if (!hasProgram)
                    FOwner->FPatchUse[0] |= static_cast<std::uint16_t>(1u << (status & 0x0F));
            }
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t size = quantity();
            record.Size = static_cast<std::uint16_t>(size);
            std::uint8_t* block = size > 0 ? arena : nullptr;
            if (size > 0) std::memcpy(arena, p, size);
            arena += size;
            p += size;
            storePayload(record, block);
        } else if (status == 0xFF) {
            std::uint8_t type = *p++;
            std::uint32_t size = quantity();
            record.Size = static_cast<std::uint16_t>(size + 1);
            std::uint8_t* block = arena;
            *arena++ = type;
            if (size > 0) std::memcpy(arena, p, size);
            arena += size;
            p += size;
            storePayload(record, block);
            if (FNameEvent < 0 && (type == 0x01 || type == 0x03))
                FNameEvent = static_cast<std::int32_t>(FCount + static_cast<std::int32_t>(i));
        } else {
            std::memset(record.Data, 0, 4);
        }
    }
    FCount += static_cast<std::int32_t>(count);
    if (!sawEnd) {
        // Appended, not inserted: the insertion rule would put it before a last event at the
        // same tick, and the end of the track must come last.
        std::int32_t lastTick = FCount > 0 ? GetBuffer()[FCount - 1].Tick : 0;
        static const std::uint8_t kEnd = 0x2F;
        std::uint32_t ref = NewPayload(&kEnd, 1);
        TMidiEventData& end = AppendRecord(lastTick, 0xFF, 1);
        SetPayloadRef(end.Data, ref);
    }
}

namespace {

// Counts the bytes of a body without writing them.
struct ByteCounter {
    std::size_t size = 0;
    void Put(std::uint8_t) { ++size; }
    void Put(const std::uint8_t*, std::size_t n) { size += n; }
};

// Writes into a block already sized by a ByteCounter pass.
struct ByteWriter {
    std::uint8_t* p;
    void Put(std::uint8_t b) { *p++ = b; }
    void Put(const std::uint8_t* bytes, std::size_t n) {
        if (n > 0) std::memcpy(p, bytes, n);
        p += n;
    }
};

template <typename Sink>
void PutQuantity(Sink& sink, std::uint32_t value) {
    if (value < 0x80) {
        sink.Put(static_cast<std::uint8_t>(value));
        return;
    }
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) sink.Put(static_cast<std::uint8_t>(groups[--n] | 0x80));
    sink.Put(groups[0]);
}

}  // namespace

template <typename Sink>
void TMidiTrack::WriteBody(Sink& sink, const std::int16_t transpose[16],
                           const std::int16_t velocity[16]) const {
    const TMidiEventData* events = GetBuffer();
    std::int32_t previous = 0;
    int lastStatus = -1;
    for (std::int32_t i = 0; i < FCount; ++i) {
        const TMidiEventData& e = events[i];
        std::int32_t tick = e.Tick;
        PutQuantity(sink, static_cast<std::uint32_t>(tick - previous));
        previous = tick;
        std::uint8_t status = e.Status;
        if (status >= 0xF0) {
            const std::uint8_t* payload = Payload(e);
            std::size_t size = e.Size;
            sink.Put(status);
            if (status == 0xFF) {
                // Meta: type byte, then the length of the data that follows it.
                std::uint8_t type = (payload != nullptr && size >= 1) ? payload[0] : 0;
                std::size_t length = size >= 1 ? size - 1 : 0;
                sink.Put(type);
                PutQuantity(sink, static_cast<std::uint32_t>(length));
                if (length > 0) sink.Put(payload + 1, length);
            } else if (status == 0xF0 || status == 0xF7) {
                PutQuantity(sink, static_cast<std::uint32_t>(size));
                if (size > 0) sink.Put(payload, size);
            }
            // Other system statuses are written alone, as they are read: a length byte
            // after them would be taken for the next event's delta time.
            lastStatus = -1;
            continue;
        }
        if (status != lastStatus) {
            sink.Put(status);
            lastStatus = status;
        }
        int channel = status & 0x0F;
        int data1 = e.Data[0];
        int data2 = e.Data[1];
        if (status < 0xA0) data1 = Clamp(data1 + transpose[channel], 0, 127);
        if ((status & 0xF0) == 0x90 && data2 != 0) data2 = Clamp(data2 + velocity[channel], 1, 127);
        sink.Put(static_cast<std::uint8_t>(data1));
        if (DataBytesOf(status) == 2) sink.Put(static_cast<std::uint8_t>(data2));
    }
}

void TMidiTrack::UnParseInto(std::vector<std::uint8_t>& out, const std::int16_t transpose[16],
                             const std::int16_t velocity[16]) const {
    // Two passes: count the bytes, then write them into a block of exactly that size.
    ByteCounter counter;
    WriteBody(counter, transpose, velocity);
    std::size_t start = out.size();
    out.resize(start + counter.size);
    ByteWriter writer{out.data() + start};
    WriteBody(writer, transpose, velocity);
}

std::vector<std::uint8_t> TMidiTrack::UnParse(const std::int16_t transpose[16],
                                              const std::int16_t velocity[16]) const {
    std::vector<std::uint8_t> out;
    UnParseInto(out, transpose, velocity);
    return out;
}

}  // namespace trovela
