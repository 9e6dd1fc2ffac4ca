#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trovela {

// Switches the echo of the output filter: switching it on clears the echo ring first, so no
// sound of an earlier echo comes back. UI thread.
void SetMp3Echo(bool on);

// Mp3EffectFilter, the output filter every decoded block passes through: gain, vocal
// removal and a crossed feedback echo of 7000 frames, computed in 32-bit integers with
// truncating division and each result kept as its low 16 bits (loud samples wrap rather
// than clip: that is the sound the filter always had). Reads Mp3FilterSettings() per block.
//
// Threads: the decoding thread only (made and destroyed wherever the player is).
class TMp3EffectFilter {
  public:
    static constexpr std::size_t EchoSamples = 14000;  // 7000 stereo frames

    TMp3EffectFilter();
    // Filters `frames` interleaved stereo frames in place and gives the rate the next stage
    // is to play them at: `rate` * EchoSpeedLevel / 100. Never allocates.
    int Write(std::int16_t* samples, std::size_t frames, int rate);

    const std::array<std::int16_t, EchoSamples>& EchoRing() const { return FRing; }
    // The ring's write index is shared by every filter of the process (always even).
    static std::size_t EchoWriteIndex();

  private:
    std::array<std::int16_t, EchoSamples> FRing{};
    bool FEchoSeen = false;
    std::uint32_t FClearSeen = 0;
};

}  // namespace trovela
