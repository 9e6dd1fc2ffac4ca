#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sequencer/midi_output.h"

namespace trovela {

class TMidiData;
class TMidiDevice;

// Gives every track slot of a song its own logical output port, chosen by the track's
// channel: while active, each slot that holds a track has a port attached to the device
// of FChannelPort[its channel] (-1 is the MIDI mapper).
//
// Threads: UI thread. While a TMidiPlayer plays the song the routing is not changed
// (the console changes devices for the next song).
class TTrackOutputs {
  public:
    TTrackOutputs();
    ~TTrackOutputs();
    TTrackOutputs(const TTrackOutputs&) = delete;
    TTrackOutputs& operator=(const TTrackOutputs&) = delete;

    int DefaultOutputPort() const { return FDefaultOutputPort; }
    void SetDefaultOutputPort(int device) { FDefaultOutputPort = device; }
    TMidiData* MidiData() const { return FMidiData; }
    void SetMidiData(TMidiData* song);
    bool Active() const { return FActive; }
    // Activating attaches every track's port; when a device cannot be opened, what was
    // attached is released again and EMidiOutputPort passes on with the outputs inactive.
    void SetActive(bool value);
    // Every port goes to `device` (not owned, null for the machine's devices) from the next
    // activation, outside the process's list of open devices: an offline render may then
    // run on a thread of its own while the UI thread plays through the machine's devices.
    void SetPrivateDevice(TMidiDevice* device) { FPrivateDevice = device; }

    void SetTrackPort(int slot, int device);
    void RemoveTrackPort(int slot);
    TMidiOutputPort* GetTrackPort(int slot) const;
    // Changes channel `channel`'s program from `oldProgram` (128 or more: none) to
    // `newProgram` in the song and sends it at once on slot 0's port. While a player plays
    // the song, call TMidiPlayer::ChangePatch instead: it keeps the step away meanwhile.
    void ChangePatch(std::uint8_t channel, std::uint8_t newProgram, std::uint8_t oldProgram);
    // Hands the song's patch use to the default device's patch cache; no device of this
    // system keeps one, so it does nothing.
    void CachePatches(bool load);

    std::array<std::int32_t, 16> FChannelPort{};  // device per channel, set by the console

  private:
    int FDefaultOutputPort = 0;
    TMidiData* FMidiData = nullptr;
    bool FActive = false;
    TMidiDevice* FPrivateDevice = nullptr;
    std::array<std::unique_ptr<TMidiOutputPort>, 256> FPorts;
};

}  // namespace trovela
