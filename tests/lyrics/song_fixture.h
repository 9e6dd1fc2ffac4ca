/*
 * Collects events per track in whatever order a test adds them, then turns them into the bytes of
 * a format 1 MIDI file and loads those into a TMidiData. The adding methods return the builder, so
 * calls chain, and they all end in one private method that files the event under its track.
 * Sorting and delta times wait until the bytes are asked for. Reading goes the other way: the meta
 * events of a loaded track come back as plain markers that a test can compare and print.
 */
#pragma once

// Small Standard MIDI Files written byte by byte for the lyric tests, so the fixtures do not
// depend on the song writer they are read with.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela::test {

class TSongFixture {
  public:
    explicit TSongFixture(int ppqn = 480) : FPPQN(ppqn) {}

    // Track `track` (created on first use) gets a meta event with the text.
    TSongFixture& Meta(int track, std::int32_t tick, std::uint8_t type, std::string_view text) {
        // The length is a variable-length quantity, so text over 127 bytes still fits: 200 bytes
        // are written as 0x81 0x48.
        std::vector<std::uint8_t> bytes{0xFF, type};
        AppendVarLen(bytes, static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Add(track, tick, std::move(bytes));
    }
    TSongFixture& Text(int track, std::int32_t tick, std::string_view text) {
        return Meta(track, tick, 0x01, text);
    }
    TSongFixture& Lyric(int track, std::int32_t tick, std::string_view text) {
        return Meta(track, tick, 0x05, text);
    }
    // The channel is ORed into the status byte and must be 0 to 15. Velocity 0 makes the event a
    // note-off by MIDI convention.
    TSongFixture& NoteOn(int track, std::int32_t tick, int channel, int key, int velocity = 100) {
        return Add(track, tick,
                   {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                    static_cast<std::uint8_t>(velocity)});
    }
    // Only the low 24 bits are written, high byte first: 500000 becomes 07 A1 20.
    TSongFixture& Tempo(int track, std::int32_t tick, std::uint32_t microseconds) {
        return Add(track, tick,
                   {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
                    static_cast<std::uint8_t>(microseconds >> 8),
                    static_cast<std::uint8_t>(microseconds)});
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
        PutBig16(out, static_cast<std::uint16_t>(FTracks.size()));
        PutBig16(out, static_cast<std::uint16_t>(FPPQN));
        for (const auto& track : FTracks) {
            // Sorts a copy, so the builder stays unchanged and can take more events afterwards.
            auto events = track;
            // Stable, so events on the same tick keep the order in which they were added.
            std::stable_sort(events.begin(), events.end(),
                             [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
            std::vector<std::uint8_t> body;
            std::int32_t last = 0;
            for (const auto& e : events) {
                // Ticks are absolute in the builder but deltas in the file: events at 100 and 480
                // are written as 100 and 380.
                AppendVarLen(body, static_cast<std::uint32_t>(e.Tick - last));
                body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
                last = e.Tick;
            }
            // Written for empty tracks too, at the tick of the last event.
            body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
            out.insert(out.end(), {'M', 'T', 'r', 'k'});
            const auto n = static_cast<std::uint32_t>(body.size());
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }

    void Open(TMidiData& song) const {
        const auto bytes = Bytes();
        song.OpenFromBytes(bytes, false);
    }

  private:
    struct TEvent {
        std::int32_t Tick;
        std::vector<std::uint8_t> Bytes;
    };

    TSongFixture& Add(int track, std::int32_t tick, std::vector<std::uint8_t> bytes) {
        // Lower track numbers not used yet come into being as empty tracks. The number must not be
        // negative.
        if (static_cast<int>(FTracks.size()) <= track)
            FTracks.resize(static_cast<std::size_t>(track) + 1);
        FTracks[static_cast<std::size_t>(track)].push_back({tick, std::move(bytes)});
        return *this;
    }
    static void AppendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
        std::uint8_t buffer[5];
        int n = 0;
        // Groups of seven bits are gathered lowest first and written out in reverse, with the high
        // bit on all but the last: 480 gives 0x83 0x60.
        buffer[n++] = static_cast<std::uint8_t>(value & 0x7F);
        while ((value >>= 7) != 0) buffer[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        while (n > 0) out.push_back(buffer[--n]);
    }
    static void PutBig16(std::vector<std::uint8_t>& out, std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }

    int FPPQN;
    std::vector<std::vector<TEvent>> FTracks;
};

// One marker of the synchro or chord track.
struct TMarker {
    std::int32_t Tick;
    std::uint8_t Type;
    std::vector<std::uint8_t> Data;  // payload after the type byte
    bool operator==(const TMarker&) const = default;
};

// GoogleTest finds this by argument lookup when a comparison fails.
inline void PrintTo(const TMarker& m, std::ostream* os) {
    *os << "{" << m.Tick << ", 0x" << std::hex << int{m.Type} << std::dec << ", " << m.Data.size()
        << " bytes}";
}

// The meta events of a reserved track other than its end-of-track.
inline std::vector<TMarker> MarkersOf(const TMidiData& song, int slot) {
    std::vector<TMarker> out;
    const TMidiTrack* track = song.GetTrack(slot);
    if (track == nullptr) return out;
    for (std::int32_t i = 0; i < track->Count(); ++i) {
        const TMidiEventData& e = track->GetBuffer()[i];
        if (e.Status != 0xFF) continue;
        const std::uint8_t* p = track->Payload(e);
        if (p == nullptr || p[0] == 0x2F) continue;
        // The size counts the type byte, so a marker of size 1 has empty Data.
        out.push_back({e.Tick, p[0], std::vector<std::uint8_t>(p + 1, p + e.Size)});
    }
    return out;
}

}  // namespace trovela::test
