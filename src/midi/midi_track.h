#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_event.h"
#include "midi/virtual_memory.h"

namespace trovela {

class TMidiData;

// One track: a contiguous array of event records sorted by tick, in a reserved region
// that never moves, plus the payload blocks of its meta and system exclusive events.
//
// Threads: every change happens on the UI thread while the song is not playing; the
// sequencer's timer thread only reads records and payloads (GetEvent, Payload).
class TMidiTrack {
  public:
    static constexpr std::size_t kCapacity = 0x100000;  // reserved bytes per track
    static constexpr std::size_t kGrowStep = 0x2C00;    // bytes committed per growth step

    explicit TMidiTrack(TMidiData* owner);
    ~TMidiTrack();
    TMidiTrack(const TMidiTrack&) = delete;
    TMidiTrack& operator=(const TMidiTrack&) = delete;

    TMidiEventData* GetBuffer() const { return static_cast<TMidiEventData*>(FMemory.Address()); }
    std::int32_t Count() const { return FCount; }
    // Throws Exception "Invalid event no" outside 0..Count()-1.
    TMidiEventData* GetEvent(std::int32_t index) const;
    std::int32_t FindEventNo(std::int32_t tick, TFindEventType kind) const;
    TMidiEventData* FindEvent(std::int32_t tick, TFindEventType kind) const;

    // Stores a copy of `size` payload bytes and returns the reference to put in an event
    // body's Data before InsertEvent. Sizes beyond 65,535 are refused with EMidiData.
    std::uint32_t NewPayload(const std::uint8_t* bytes, std::size_t size);
    // Inserts after the events already at `tick` (an end-of-track there stays last). Takes
    // ownership of the payload the body refers to, also when the insertion fails.
    TMidiEventData* InsertEvent(std::int32_t tick, const TEventData& body, std::uint16_t size);
    TMidiEventData* InsertMetaEvent(std::int32_t tick, std::uint8_t type, std::size_t length,
                                    const std::uint8_t* data);
    void DeleteEvent(std::int32_t index);
    bool GetEventRange(std::int32_t tick1, std::int32_t tick2, std::int32_t& last,
                       std::int32_t& first) const;
    void DeleteRange(std::int32_t tick1, std::int32_t tick2);

    // The payload bytes of an event of this track (Size of them), or nullptr for events
    // without one. For a meta event the first byte is the meta type.
    const std::uint8_t* Payload(const TMidiEventData& event) const;

    TMidiEventData* NameEvent() const;
    void ResetTrackName();
    void SetTrackName(std::string_view text);
    std::string GetTrackName() const;

    void SetChannel(std::int8_t channel);
    void ReplacePatch(std::uint8_t channel, std::uint8_t newProgram, std::uint8_t oldProgram);
    void SetPatch(std::int32_t program);
    void Init();

    // Fills an empty track from one track chunk body. Reads never pass `length`.
    void Parse(const std::uint8_t* bytes, std::size_t length);
    // Builds one track chunk body with the per-channel transposition and note-on velocity
    // offsets applied to the bytes written (the events are not changed).
    std::vector<std::uint8_t> UnParse(const std::int16_t transpose[16],
                                      const std::int16_t velocity[16]) const;
    // The same body appended to `out`.
    void UnParseInto(std::vector<std::uint8_t>& out, const std::int16_t transpose[16],
                     const std::int16_t velocity[16]) const;

    TMidiData* Owner() const { return FOwner; }

    std::int32_t FPatch = 0;        // program of the first program change read, or the last set
    std::uint8_t FDrumChannel = 9;  // channel whose note-ons mark drum keys
    std::int8_t FChannel = 0;       // channel of the first channel message read

  private:
    template <typename Sink>
    void WriteBody(Sink& sink, const std::int16_t transpose[16],
                   const std::int16_t velocity[16]) const;
    void EnsureRoomForOne();
    // Puts a record after the last one without the insertion rule (reading, Init).
    TMidiEventData& AppendRecord(std::int32_t tick, std::uint8_t status, std::uint16_t size);
    void ReleasePayload(const TMidiEventData& event);
    void ReplacePayload(TMidiEventData& event, const std::uint8_t* bytes, std::size_t size);
    void Touch();
    // Rewrites the first matching program change before the first note, or inserts one at
    // tick 0; `matchAny` matches a program change of any channel and program.
    void RewriteOrInsertProgram(bool matchAny, std::uint8_t channel, std::uint8_t newProgram,
                                std::uint8_t oldProgram, std::uint8_t insertStatus);

    TVirtualMemory FMemory;
    std::int32_t FCount = 0;
    // Index of the record holding the track name (-1: none). Kept as an index and moved
    // with insertions and deletions so it never points at another event.
    std::int32_t FNameEvent = -1;
    TMidiData* FOwner;

    // Payload blocks: slot n holds the payload of the records whose Data refer to n.
    // Payloads read from a file share one block (FArena); later ones have their own.
    std::vector<std::uint8_t*> FPayloads;
    std::vector<std::uint32_t> FFreePayloads;
    std::unique_ptr<std::uint8_t[]> FArena;
    std::size_t FArenaSize = 0;
};

}  // namespace trovela
