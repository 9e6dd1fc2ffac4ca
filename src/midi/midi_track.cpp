/*
 * Edits one track's tick-sorted event array in place. Lookups by tick end in FindEventNo, whose
 * result gives insertions their place and ranges their bounds; insertions and deletions then shift
 * the records behind that place, keep FNameEvent on its record and mark the song modified. Payload
 * bytes live outside the records: NewPayload stores them in a slot, the record's Data carries the
 * slot number, and ReleasePayload frees the slot for reuse. Record pointers handed out are
 * positions in the array, so a later insertion or deletion can leave them on another event.
 */
#include "midi/midi_track.h"

#include <algorithm>
#include <cstring>

#include "midi/midi_data.h"
#include "midi/midi_errors.h"

namespace trovela {

TMidiTrack::TMidiTrack(TMidiData* owner) : FMemory(kCapacity), FOwner(owner) {}

TMidiTrack::~TMidiTrack() {
    // Blocks inside the arena are parts of one allocation that FArena frees itself, so just the
    // separately allocated ones are deleted here. Released slots are null.
    for (std::uint8_t* block : FPayloads) {
        if (block != nullptr &&
            !(FArena && block >= FArena.get() && block < FArena.get() + FArenaSize))
            delete[] block;
    }
}

// A track built with a null owner has no song to mark.
void TMidiTrack::Touch() {
    if (FOwner != nullptr) FOwner->FModified = true;
}

TMidiEventData* TMidiTrack::GetEvent(std::int32_t index) const {
    if (index < 0 || index >= FCount) throw Exception("Invalid event no");
    return GetBuffer() + index;
}

// Returns the first or last event at exactly `tick`; without one, the first event after it,
// whatever `kind` says; and -1 when the track is empty or ends before `tick`. Callers must
// therefore compare the found event's tick themselves. With ticks 0, 10, 10, 30, tick 10 gives 1
// for feFirst and 2 for feLast, tick 20 gives 3 and tick 40 gives -1.
std::int32_t TMidiTrack::FindEventNo(std::int32_t tick, TFindEventType kind) const {
    const TMidiEventData* events = GetBuffer();
    std::int32_t low = 0;
    std::int32_t high = FCount - 1;
    std::int32_t middle = 0;
    while (low <= high) {
        middle = low + (high - low) / 2;
        if (events[middle].Tick < tick) {
            low = middle + 1;
        } else if (events[middle].Tick > tick) {
            high = middle - 1;
        } else {
            break;
        }
    }
    // Without an exact hit the last probe may have stopped on the event just before `tick`, so
    // step forward to the first one not earlier.
    std::int32_t index = middle;
    while (index < FCount && events[index].Tick < tick) ++index;
    if (index >= FCount) return -1;
    if (events[index].Tick != tick) return index;
    if (kind == TFindEventType::feFirst) {
        while (index > 0 && events[index - 1].Tick == tick) --index;
    } else {
        while (index + 1 < FCount && events[index + 1].Tick == tick) ++index;
    }
    return index;
}

TMidiEventData* TMidiTrack::FindEvent(std::int32_t tick, TFindEventType kind) const {
    std::int32_t index = FindEventNo(tick, kind);
    return index < 0 ? nullptr : GetBuffer() + index;
}

std::uint32_t TMidiTrack::NewPayload(const std::uint8_t* bytes, std::size_t size) {
    // Size is a 16-bit field: a larger payload could only be stored with a wrapped size.
    if (size > 0xFFFF) throw EMidiData("Event data too long (more than 65535 bytes)");
    std::uint8_t* block = nullptr;
    // An empty payload still takes a slot, holding null, so its event has a valid reference to
    // release later.
    if (size > 0) {
        block = new std::uint8_t[size];
        std::memcpy(block, bytes, size);
    }
    if (!FFreePayloads.empty()) {
        std::uint32_t ref = FFreePayloads.back();
        FFreePayloads.pop_back();
        FPayloads[ref] = block;
        return ref;
    }
    FPayloads.push_back(block);
    return static_cast<std::uint32_t>(FPayloads.size() - 1);
}

const std::uint8_t* TMidiTrack::Payload(const TMidiEventData& event) const {
    if (!HasPayload(event.Status)) return nullptr;
    std::uint32_t ref = PayloadRefOf(event.Data);
    // The reference comes from raw record bytes, so one outside the table yields null instead of a
    // wild read.
    return ref < FPayloads.size() ? FPayloads[ref] : nullptr;
}

// Must run once per reference: a second release would put the slot on the free list twice, and two
// later payloads would then share it. References outside the table are ignored, which SetTrackName
// relies on.
void TMidiTrack::ReleasePayload(const TMidiEventData& event) {
    if (!HasPayload(event.Status)) return;
    std::uint32_t ref = PayloadRefOf(event.Data);
    if (ref >= FPayloads.size()) return;
    std::uint8_t* block = FPayloads[ref];
    bool inArena = FArena && block >= FArena.get() && block < FArena.get() + FArenaSize;
    // An arena block cannot be deleted alone; its bytes stay allocated until the track goes,
    // though its slot is reused.
    if (!inArena) delete[] block;
    FPayloads[ref] = nullptr;
    FFreePayloads.push_back(ref);
}

void TMidiTrack::ReplacePayload(TMidiEventData& event, const std::uint8_t* bytes,
                                std::size_t size) {
    // Copy before releasing: a refused size leaves the event as it was, and `bytes` may even point
    // into the old payload.
    std::uint32_t ref = NewPayload(bytes, size);
    ReleasePayload(event);
    SetPayloadRef(event.Data, ref);
    event.Size = static_cast<std::uint16_t>(size);
}

// One step is 0x2C00 = 11264 bytes, room for 1024 records of 11 bytes, so a single step is enough
// for the one record about to be added.
void TMidiTrack::EnsureRoomForOne() {
    std::size_t needed = (static_cast<std::size_t>(FCount) + 1) * sizeof(TMidiEventData);
    if (needed > FMemory.Size()) FMemory.SetSize(FMemory.Size() + kGrowStep);
}

TMidiEventData* TMidiTrack::InsertEvent(std::int32_t tick, const TEventData& body,
                                        std::uint16_t size) {
    // This pointer stays valid across EnsureRoomForOne because the region grows without moving.
    TMidiEventData* events = GetBuffer();
    // The end of the track follows the song.
    if (FCount > 0) {
        TMidiEventData& last = events[FCount - 1];
        if (last.Status == 0xFF && last.Tick < tick) {
            const std::uint8_t* payload = Payload(last);
            if (payload != nullptr && last.Size >= 1 && payload[0] == 0x2F) last.Tick = tick;
        }
    }
    std::int32_t index = 0;
    try {
        EnsureRoomForOne();
        if (FCount > 0) {
            std::int32_t p = FindEventNo(tick, TFindEventType::feLast);
            if (p == -1) throw EMidiData("System error inserting event");
            // Insert behind the events at the same tick, but in front of the track's last record.
            // In a track ending at 0, inserting at 480 first moves the end-of-track to 480; the
            // search then finds it as the last record, and the new event takes its index and
            // pushes it one further.
            index = (events[p].Tick == tick && p != FCount - 1) ? p + 1 : p;
        }
    } catch (...) {
        // The payload was handed over with the body: a failed insertion must not keep it.
        TMidiEventData orphan{};
        orphan.Status = body.Status;
        std::memcpy(orphan.Data, body.Data, 4);
        ReleasePayload(orphan);
        throw;
    }
    std::memmove(events + index + 1, events + index,
                 static_cast<std::size_t>(FCount - index) * sizeof(TMidiEventData));
    TMidiEventData& record = events[index];
    record.Tick = tick;
    record.Size = size;
    record.Status = body.Status;
    std::memcpy(record.Data, body.Data, 4);
    ++FCount;
    // The name record moved up with the others; -1 stays below every index and is left alone.
    if (FNameEvent >= index) ++FNameEvent;
    Touch();
    return &record;
}

TMidiEventData* TMidiTrack::InsertMetaEvent(std::int32_t tick, std::uint8_t type,
                                            std::size_t length, const std::uint8_t* data) {
    // The type byte counts towards the 16-bit Size, so the data may have at most 65534 bytes.
    if (length > 0xFFFE) throw EMidiData("Event data too long (more than 65535 bytes)");
    std::vector<std::uint8_t> payload(length + 1);
    payload[0] = type;
    if (length > 0) std::memcpy(payload.data() + 1, data, length);
    TEventData body{};
    body.Status = 0xFF;
    SetPayloadRef(body.Data, NewPayload(payload.data(), payload.size()));
    return InsertEvent(tick, body, static_cast<std::uint16_t>(length + 1));
}

void TMidiTrack::DeleteEvent(std::int32_t index) {
    TMidiEventData* record = GetEvent(index);
    // Release first, since the move below overwrites the record and its reference.
    ReleasePayload(*record);
    std::memmove(record, record + 1,
                 static_cast<std::size_t>(FCount - index - 1) * sizeof(TMidiEventData));
    --FCount;
    if (FNameEvent == index) {
        FNameEvent = -1;
    } else if (FNameEvent > index) {
        --FNameEvent;
    }
    Touch();
}

// Gives the inclusive index range of the events from tick1 to tick2, or false when there are none.
// With ticks 0, 10, 20, 30 and the range 5 to 25, first is 1; the search for 25 lands on index 3,
// whose tick 30 is too late, so last becomes 2. For 11 to 19 both searches give 2, last drops to 1
// and the result is false.
bool TMidiTrack::GetEventRange(std::int32_t tick1, std::int32_t tick2, std::int32_t& last,
                               std::int32_t& first) const {
    first = FindEventNo(tick1, TFindEventType::feFirst);
    last = FindEventNo(tick2, TFindEventType::feLast);
    if (first == -1) return false;
    if (last == -1) last = FCount - 1;
    if (GetBuffer()[last].Tick > tick2) --last;
    return last >= first;
}

void TMidiTrack::DeleteRange(std::int32_t tick1, std::int32_t tick2) {
    std::int32_t last = 0;
    std::int32_t first = 0;
    if (!GetEventRange(tick1, tick2, last, first)) return;
    // Going backwards keeps the indices still to be deleted valid.
    for (std::int32_t i = last; i >= first; --i) DeleteEvent(i);
}

TMidiEventData* TMidiTrack::NameEvent() const {
    return FNameEvent < 0 ? nullptr : GetBuffer() + FNameEvent;
}

void TMidiTrack::ResetTrackName() {
    FNameEvent = -1;
}

void TMidiTrack::SetTrackName(std::string_view text) {
    if (FNameEvent >= 0) {
        if (text.size() > 0xFFFE) throw EMidiData("Event data too long (more than 65535 bytes)");
        std::vector<std::uint8_t> payload(text.size() + 1);
        payload[0] = 0x03;
        std::memcpy(payload.data() + 1, text.data(), text.size());
        TMidiEventData& event = GetBuffer()[FNameEvent];
        // Data of an event without a payload is no reference. Once the status says meta,
        // ReleasePayload would read it as one and could free another event's slot, so it is set to
        // a number outside the table.
        if (!HasPayload(event.Status)) SetPayloadRef(event.Data, 0xFFFFFFFFu);
        event.Status = 0xFF;
        ReplacePayload(event, payload.data(), payload.size());
        Touch();
        return;
    }
    TMidiEventData* record =
        InsertMetaEvent(0, 0x03, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    FNameEvent = static_cast<std::int32_t>(record - GetBuffer());
}

std::string TMidiTrack::GetTrackName() const {
    const TMidiEventData* event = NameEvent();
    if (event == nullptr || event->Size < 1) return {};
    const std::uint8_t* payload = Payload(*event);
    if (payload == nullptr) return {};
    // Size includes the type byte: the name "Bass" is stored with Size 5 and read from the second
    // byte.
    return std::string(reinterpret_cast<const char*>(payload) + 1, event->Size - 1u);
}

void TMidiTrack::SetChannel(std::int8_t channel) {
    if (channel == FChannel) return;
    FChannel = channel;
    TMidiEventData* events = GetBuffer();
    for (std::int32_t i = 0; i < FCount; ++i) {
        // Keep the message kind and swap the channel: 0x93 set to channel 9 becomes 0x99. System
        // events carry no channel.
        if (IsChannelStatus(events[i].Status))
            events[i].Status =
                static_cast<std::uint8_t>((events[i].Status & 0xF0) | (channel & 0x0F));
    }
    Touch();
}

void TMidiTrack::RewriteOrInsertProgram(bool matchAny, std::uint8_t channel,
                                        std::uint8_t newProgram, std::uint8_t oldProgram,
                                        std::uint8_t insertStatus) {
    TMidiEventData* events = GetBuffer();
    for (std::int32_t i = 0; i < FCount; ++i) {
        std::uint8_t kind = events[i].Status & 0xF0;
        // Program changes behind the first note-on or note-off are left alone.
        if (kind == 0x80 || kind == 0x90) break;
        if (kind != 0xC0 || events[i].Status >= 0xF0) continue;
        if (matchAny || ((events[i].Status & 0x0F) == channel && events[i].Data[0] == oldProgram)) {
            events[i].Data[0] = newProgram;
            Touch();
            return;
        }
    }
    TEventData body{};
    body.Status = insertStatus;
    body.Data[0] = newProgram;
    InsertEvent(0, body, 0);
}

// ReplacePatch(2, 40, 5) turns the first leading 0xC2 event with program 5 into program 40, or
// inserts 0xC2 with 40 when there is none.
void TMidiTrack::ReplacePatch(std::uint8_t channel, std::uint8_t newProgram,
                              std::uint8_t oldProgram) {
    FPatch = newProgram;
    RewriteOrInsertProgram(false, channel & 0x0F, newProgram, oldProgram,
                           static_cast<std::uint8_t>(0xC0 + (channel & 0x0F)));
}

void TMidiTrack::SetPatch(std::int32_t program) {
    if (program == FPatch) return;
    FPatch = program;
    // A program change that is already there keeps its own channel; FChannel counts just for an
    // inserted one.
    RewriteOrInsertProgram(true, 0, static_cast<std::uint8_t>(program & 0x7F), 0,
                           static_cast<std::uint8_t>(0xC0 + (FChannel & 0x0F)));
}

TMidiEventData& TMidiTrack::AppendRecord(std::int32_t tick, std::uint8_t status,
                                         std::uint16_t size) {
    EnsureRoomForOne();
    TMidiEventData& record = GetBuffer()[FCount];
    record = TMidiEventData{};
    record.Tick = tick;
    record.Size = size;
    record.Status = status;
    ++FCount;
    return record;
}

void TMidiTrack::Init() {
    // Appended as they stand: the insertion rule would put each new tick-0 event before the
    // last one, and these three must keep their order.
    static const std::uint8_t kPort[] = {0x21};
    static const std::uint8_t kName[] = {0x03};
    static const std::uint8_t kEnd[] = {0x2F};
    for (const std::uint8_t* type : {kPort, kName, kEnd}) {
        std::uint32_t ref = NewPayload(type, 1);
        TMidiEventData& record = AppendRecord(0, 0xFF, 1);
        SetPayloadRef(record.Data, ref);
        // FCount already includes the record just appended, so its index is one less.
        if (type == kName) FNameEvent = FCount - 1;
    }
    Touch();
}

}  // namespace trovela
