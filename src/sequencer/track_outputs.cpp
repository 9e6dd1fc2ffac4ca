/*
 * Builds, attaches and releases the output ports of a song's tracks. Attaching a song gives its
 * tracks from slot 1 up idle ports on the default device, and activation replaces them with
 * attached ports chosen by channel. The song must be set before activation, which otherwise does
 * nothing. The ports are owned here, so a pointer from GetTrackPort ends when its slot is rebuilt
 * or removed.
 */
#include "sequencer/track_outputs.h"

#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela {

TTrackOutputs::TTrackOutputs() = default;

TTrackOutputs::~TTrackOutputs() {
    for (auto& port : FPorts) port.reset();
}

void TTrackOutputs::SetMidiData(TMidiData* song) {
    if (song == FMidiData) return;
    bool active = FActive;
    // Clears FActive, hence the copy above. With a null song the final SetActive returns early, so
    // the outputs stay inactive and a later song does not revive them.
    SetActive(false);
    FMidiData = song;
    for (int slot = 1; slot < TMidiData::kSlots; ++slot) {
        FPorts[static_cast<std::size_t>(slot)].reset();
        if (song != nullptr && song->GetTrack(slot) != nullptr) {
            auto port = std::make_unique<TMidiOutputPort>();
            port->SetPortId(FDefaultOutputPort);
            FPorts[static_cast<std::size_t>(slot)] = std::move(port);
        }
    }
    if (active) SetActive(true);
}

void TTrackOutputs::SetActive(bool value) {
    if (FMidiData == nullptr || value == FActive) return;
    if (!value) CachePatches(false);
    for (auto& port : FPorts) port.reset();
    FActive = value;
    if (!value) return;
    TPhysicalOutputPort* shared = nullptr;  // the private device's opening
    try {
        for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
            const TMidiTrack* track = FMidiData->GetTrack(slot);
            if (track == nullptr) continue;
            auto port = std::make_unique<TMidiOutputPort>();
            // The mask keeps the index within the 16 entries: a channel of 0x13 uses entry 3.
            port->SetPortId(FChannelPort[static_cast<std::size_t>(track->FChannel & 0x0F)]);
            if (FPrivateDevice != nullptr)
                port->AttachPrivate(*FPrivateDevice, shared);
            else
                port->SetActive(true);
            FPorts[static_cast<std::size_t>(slot)] = std::move(port);
        }
    } catch (...) {
        for (auto& port : FPorts) port.reset();
        FActive = false;
        throw;
    }
    CachePatches(true);
}

void TTrackOutputs::SetTrackPort(int slot, int device) {
    if (slot < 0 || slot >= TMidiData::kSlots) return;
    auto& entry = FPorts[static_cast<std::size_t>(slot)];
    entry.reset();
    auto port = std::make_unique<TMidiOutputPort>();
    port->SetPortId(device);
    port->SetActive(FActive);
    // Stored only after activation, so a port that fails to open leaves the slot empty. This
    // choice of device lasts until a change of song or active state rebuilds the ports.
    entry = std::move(port);
}

void TTrackOutputs::RemoveTrackPort(int slot) {
    if (slot < 0 || slot >= TMidiData::kSlots) return;
    FPorts[static_cast<std::size_t>(slot)].reset();
}

TMidiOutputPort* TTrackOutputs::GetTrackPort(int slot) const {
    if (slot < 0 || slot >= TMidiData::kSlots) return nullptr;
    return FPorts[static_cast<std::size_t>(slot)].get();
}

void TTrackOutputs::ChangePatch(std::uint8_t channel, std::uint8_t newProgram,
                                std::uint8_t oldProgram) {
    // 128 and above are not programs (the mixer's "no program" entry): nothing to change.
    if (FMidiData == nullptr || newProgram > 127 || channel > 15) return;
    FMidiData->ReplacePatch(channel, newProgram, oldProgram);
    // The new program keeps its own use bits and gains the old one's; an old program of 128 or
    // more reads entry 0, which keeps the index in range.
    FMidiData->FPatchUse[newProgram] |= FMidiData->FPatchUse[oldProgram < 128 ? oldProgram : 0];
    if (TMidiOutputPort* port = GetTrackPort(0)) port->SendProgramChange(newProgram, channel);
    CachePatches(true);
}

void TTrackOutputs::CachePatches(bool /*load*/) {
    // Only a device with a patch cache would take the song's patch use, and no device of
    // this system has one.
}

}  // namespace trovela
