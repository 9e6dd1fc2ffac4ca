#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace trovela {

// Streams 16-bit PCM samples into a canonical WAV file (the 44-byte header of TWavWriter,
// then the little-endian samples) without holding them in memory: they go to a temporary
// file beside the destination as they come, the header's sizes are written at the end, and
// Finish renames the temporary over the destination. A recording that fails or is abandoned
// leaves the old file as it was.
// Threads: one at a time.
class TWavFileWriter {
  public:
    // The RIFF sizes are 32-bit: the data of one canonical file stays below 4 GB.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    // Throws EFCreateError "Unable to create <path>". `maxDataBytes` lowers the format's
    // limit (tests).
    TWavFileWriter(const std::string& path, int sampleRate, int channels,
                   std::uint64_t maxDataBytes = kMaxDataBytes);

    // Interleaved samples, `frames` of them per channel. Throws Exception "Recording too long
    // for a WAV file" when they would pass the limit (nothing of them is written), and
    // EFCreateError when the disk refuses them.
    void Append(const std::int16_t* interleaved, std::size_t frames);
    std::uint64_t Frames() const { return FFrames; }
    // The most frames one file holds.
    std::uint64_t MaxFrames() const { return FMaxDataBytes / BlockAlign(); }
    // Writes the header's sizes and puts the file in place. Throws EFCreateError.
    void Finish();

    // The most frames a WAV file of this form holds: 1,073,741,814 at 16-bit stereo.
    static std::uint64_t MaxFramesOf(int channels) {
        return kMaxDataBytes / (2 * static_cast<std::uint64_t>(channels < 1 ? 1 : channels));
    }

  private:
    std::uint64_t BlockAlign() const { return 2 * static_cast<std::uint64_t>(FChannels); }
    void Flush();
    std::vector<std::uint8_t> Header() const;

    TAtomicFileWriter FFile;
    int FSampleRate;
    int FChannels;
    std::uint64_t FMaxDataBytes;
    std::uint64_t FFrames = 0;
    std::vector<std::uint8_t> FBuffer;  // samples not yet written
};

}  // namespace trovela
