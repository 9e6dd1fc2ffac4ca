#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trovela {

// The 44-byte header of a canonical 16-bit PCM WAV file holding `dataBytes` of samples
// (at most 0xFFFFFFFF - 36, which the writers check). Any thread.
std::vector<std::uint8_t> WavHeader(int sampleRate, int channels, std::uint32_t dataBytes);

// Collects 16-bit PCM samples and writes them as a canonical WAV file: the 44-byte header
// (RIFF, "fmt " of 16 bytes, "data") followed by the little-endian samples.
// Threads: one at a time.
class TWavWriter {
  public:
    TWavWriter(int sampleRate, int channels);

    // Interleaved samples, `frames` of them per channel.
    void Append(const std::int16_t* interleaved, std::size_t frames);
    std::size_t Frames() const { return FSamples.size() / static_cast<std::size_t>(FChannels); }
    const std::vector<std::int16_t>& Samples() const { return FSamples; }

    std::vector<std::uint8_t> Bytes() const;
    // Replaces the file atomically; throws EFCreateError "Unable to create <path>".
    void Save(const std::string& path) const;

  private:
    int FSampleRate;
    int FChannels;
    std::vector<std::int16_t> FSamples;
};

}  // namespace trovela
