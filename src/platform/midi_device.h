#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trovela {

// One opened MIDI output device.
class TMidiDevice {
  public:
    virtual ~TMidiDevice() = default;
    // Any thread, the sequencer's timer thread included: never allocates, at most a short
    // lock. A short message is packed: status in bits 0-7, data 1 in 8-15, data 2 in 16-23.
    virtual void SendShort(std::uint32_t message) = 0;
    // A system exclusive message: its status (0xF0 or 0xF7) and the bytes that follow it.
    virtual void SendLong(std::uint8_t status, const std::uint8_t* payload, std::size_t size) = 0;
    // UI thread, before the device is released: silences what this opening left sounding.
    virtual void Reset() = 0;
};

enum class TMidiOpenResult {
    Opened,
    Busy,    // in use by another program; worth trying again
    Failed,  // no such device, or it refused
};

// How the embedded synthesizer's sound leaves it.
enum class TSynthOutput {
    Audio,   // through FluidSynth's audio driver: pulseaudio, else alsa, else jack, else silent
    Pulled,  // no driver: the owner pulls samples (offline rendering, tests)
};

}  // namespace trovela
