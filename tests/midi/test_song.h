#pragma once

// Builds small songs in memory for the sequencer tests, through the song model's own
// insertion operations.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela::test {

class TestSong {
  public:
    explicit TestSong(int ppqn = 480) {
        song.New();
        song.SetPPQN(ppqn);
    }

    TMidiTrack& Track(int slot) {
        if (song.GetTrack(slot) == nullptr) song.AddNewTrack(slot);
        return *song.GetTrack(slot);
    }

    TestSong& Tempo(std::int32_t tick, std::uint32_t microseconds) {
        std::uint8_t data[3] = {static_cast<std::uint8_t>(microseconds >> 16),
                                static_cast<std::uint8_t>(microseconds >> 8),
                                static_cast<std::uint8_t>(microseconds)};
        Track(0).InsertMetaEvent(tick, 0x51, 3, data);
        return *this;
    }

    TestSong& TimeSig(std::int32_t tick, int numerator, int denominatorPower) {
        std::uint8_t data[4] = {static_cast<std::uint8_t>(numerator),
                                static_cast<std::uint8_t>(denominatorPower), 24, 8};
        Track(0).InsertMetaEvent(tick, 0x58, 4, data);
        return *this;
    }

    TestSong& Short(int slot, std::int32_t tick, std::uint8_t status, std::uint8_t d1,
                    std::uint8_t d2 = 0) {
        TEventData body{};
        body.Status = status;
        body.Data[0] = d1;
        body.Data[1] = d2;
        Track(slot).InsertEvent(tick, body, 0);
        return *this;
    }

    TestSong& Meta(int slot, std::int32_t tick, std::uint8_t type,
                   std::vector<std::uint8_t> data = {}) {
        Track(slot).InsertMetaEvent(tick, type, data.size(), data.data());
        return *this;
    }

    // A system exclusive event; `bytes` are what follows the status (ending with F7).
    TestSong& Sysex(int slot, std::int32_t tick, std::vector<std::uint8_t> bytes) {
        TMidiTrack& track = Track(slot);
        TEventData body{};
        body.Status = 0xF0;
        SetPayloadRef(body.Data, track.NewPayload(bytes.data(), bytes.size()));
        track.InsertEvent(tick, body, static_cast<std::uint16_t>(bytes.size()));
        return *this;
    }

    // A chord marker as the lyric builder writes it: meta 0x60 with 8 bytes, the chord-list
    // index first (in the byte order of the machine).
    TestSong& Chord(std::int32_t tick, std::int32_t index) {
        std::vector<std::uint8_t> data(8, 0);
        std::memcpy(data.data(), &index, 4);
        return Meta(TMidiData::kChordTrack, tick, 0x60, data);
    }

    TMidiData song;
};

}  // namespace trovela::test
