/*
 * Writes samples to disk through a 64 KB buffer, behind a header that is written twice. The
 * constructor reserves the header's place with zero frames, Append counts frames as it buffers,
 * and Finish rewrites the header from that count.
 */
#include "platform/wav_file_writer.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/wav_writer.h"

namespace trovela {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

TWavFileWriter::TWavFileWriter(const std::string& path, int sampleRate, int channels,
                               std::uint64_t maxDataBytes)
    : FFile(path),
      FSampleRate(sampleRate),
      FChannels(channels < 1 ? 1 : channels),
      FMaxDataBytes(std::min(maxDataBytes, kMaxDataBytes)) {
    // The header's place, filled in by Finish once the sizes are known.
    const std::vector<std::uint8_t> header = Header();
    FFile.Write(header.data(), header.size());
    FBuffer.reserve(kBufferBytes);
}

std::vector<std::uint8_t> TWavFileWriter::Header() const {
    return WavHeader(FSampleRate, FChannels, static_cast<std::uint32_t>(FFrames * BlockAlign()));
}

void TWavFileWriter::Append(const std::int16_t* interleaved, std::size_t frames) {
    // Subtracting keeps the test free of overflow for huge counts; FFrames never passes MaxFrames,
    // so the difference cannot wrap. The limit also lets the data size fit the header's 32 bits.
    if (frames > MaxFrames() - FFrames)
        throw Exception("Recording too long for a WAV file (a WAV file holds at most " +
                        std::to_string(MaxFrames()) + " frames, under 4 GB)");
    const std::size_t samples = frames * static_cast<std::size_t>(FChannels);
    for (std::size_t i = 0; i < samples; ++i) {
        // Two bytes per sample fill the buffer exactly at 32768 samples; the next one flushes
        // first.
        if (FBuffer.size() + 2 > kBufferBytes) Flush();
        const auto s = static_cast<std::uint16_t>(interleaved[i]);
        FBuffer.push_back(static_cast<std::uint8_t>(s));
        FBuffer.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    FFrames += frames;
}

void TWavFileWriter::Flush() {
    FFile.Write(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
}

void TWavFileWriter::Finish() {
    // The buffered tail must reach the file before Commit, which comes last so that the
    // destination gets complete sizes.
    Flush();
    const std::vector<std::uint8_t> header = Header();
    FFile.WriteAt(0, header.data(), header.size());
    FFile.Commit();
}

}  // namespace trovela
