/*
 * Keeps a log of MIDI traffic in two arrays of fixed size. Record claims a slot through FNext,
 * copies a long message's bytes into the shared byte area and sets the slot's ready flag last.
 * Count finds how many leading slots are complete, Messages copies those out and Text prints them.
 * The ready flag is the hand-over between threads: readers look at a slot's other fields only
 * after seeing it true.
 */
#include "platform/devices/midi_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/periodic_timer.h"

namespace trovela {

TMidiCapture::TMidiCapture(std::size_t maxMessages, std::size_t maxBytes)
    : FSlots(std::make_unique<Slot[]>(maxMessages)),
      FMaxMessages(maxMessages),
      FBytes(std::make_unique<std::uint8_t[]>(maxBytes)),
      FMaxBytes(maxBytes) {}

void TMidiCapture::Record(TCapturedMessage::Kind kind, int device, std::uint32_t message,
                          std::uint8_t status, const std::uint8_t* payload, std::size_t size) {
    std::int64_t now = TRealtimeTimer::NowNs();
    // Each caller gets an index of its own, so slots need no lock. The time is read before the
    // claim, so with several threads neighbouring slots can have slightly reversed times.
    std::size_t index = FNext.fetch_add(1);
    if (index >= FMaxMessages) {
        FDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = FSlots[index];
    slot.kind = kind;
    slot.device = device;
    slot.timeNs = now;
    slot.mark = Mark();
    slot.message = message;
    slot.byteOffset = 0;
    slot.byteCount = 0;
    if (kind == TCapturedMessage::Kind::Long) {
        // The status byte goes ahead of the payload, so 5 payload bytes claim 6. A claim that does
        // not fit still advances FNextByte, so later long messages fail as well; their slots are
        // published without bytes.
        std::size_t count = size + 1;
        std::size_t offset = FNextByte.fetch_add(count);
        if (offset + count <= FMaxBytes) {
            FBytes[offset] = status;
            if (size > 0) std::memcpy(&FBytes[offset + 1], payload, size);
            slot.byteOffset = static_cast<std::uint32_t>(offset);
            slot.byteCount = static_cast<std::uint32_t>(count);
        } else {
            FDropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    slot.ready.store(true, std::memory_order_release);
}

std::size_t TMidiCapture::Count() const {
    // FNext runs past FMaxMessages once messages are dropped, hence the limit.
    std::size_t n = std::min(FNext.load(), FMaxMessages);
    std::size_t ready = 0;
    while (ready < n && FSlots[ready].ready.load(std::memory_order_acquire)) ++ready;
    return ready;
}

std::vector<TCapturedMessage> TMidiCapture::Messages() const {
    std::size_t n = Count();
    std::vector<TCapturedMessage> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Slot& slot = FSlots[i];
        TCapturedMessage m;
        m.kind = slot.kind;
        m.device = slot.device;
        m.timeNs = slot.timeNs;
        m.mark = slot.mark;
        m.message = slot.message;
        m.bytes.assign(FBytes.get() + slot.byteOffset,
                       FBytes.get() + slot.byteOffset + slot.byteCount);
        out.push_back(std::move(m));
    }
    return out;
}

void TMidiCapture::Clear() {
    std::size_t n = std::min(FNext.load(), FMaxMessages);
    for (std::size_t i = 0; i < n; ++i) FSlots[i].ready.store(false);
    FNext.store(0);
    FNextByte.store(0);
    FDropped.store(0);
    FMark.store(0);
    FHeardLatencyUs.store(0);
}

std::string TMidiCapture::Text() const {
    static const char* const kKinds[] = {"open", "short", "long", "reset", "close"};
    std::string text;
    char line[96];
    for (const TCapturedMessage& m : Messages()) {
        std::snprintf(line, sizeof line, "%lld %lld %d %s", static_cast<long long>(m.timeNs),
                      static_cast<long long>(m.mark), m.device, kKinds[static_cast<int>(m.kind)]);
        text += line;
        if (m.kind == TCapturedMessage::Kind::Short) {
            // Data bytes follow from the status: 0x007F3C90 prints 90 3C 7F, 0x05C0 prints C0 05,
            // and 0xF8 stands alone.
            int count = 1 + (m.Status() >= 0xF0 ? 0 : ((m.Status() & 0xE0) == 0xC0 ? 1 : 2));
            for (int i = 0; i < count; ++i) {
                std::snprintf(line, sizeof line, " %02X", (m.message >> (8 * i)) & 0xFF);
                text += line;
            }
        }
        for (std::uint8_t b : m.bytes) {
            std::snprintf(line, sizeof line, " %02X", b);
            text += line;
        }
        text += '\n';
    }
    return text;
}

}  // namespace trovela
