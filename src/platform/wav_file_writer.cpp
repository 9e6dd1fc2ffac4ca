#include "platform/wav_file_writer.h"

#include <algorithm>

#include "platform/exception.h"

namespace trovela {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kBufferBytes = 1 << 16;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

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
    const auto dataBytes = static_cast<std::uint32_t>(FFrames * BlockAlign());
    const auto blockAlign = static_cast<std::uint16_t>(BlockAlign());
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<std::uint16_t>(FChannels));
    Put32(out, static_cast<std::uint32_t>(FSampleRate));
    Put32(out, static_cast<std::uint32_t>(FSampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    return out;
}

void TWavFileWriter::Append(const std::int16_t* interleaved, std::size_t frames) {
    if (frames > MaxFrames() - FFrames)
        throw Exception("Recording too long for a WAV file (a WAV file holds at most " +
                        std::to_string(MaxFrames()) + " frames, under 4 GB)");
    const std::size_t samples = frames * static_cast<std::size_t>(FChannels);
    for (std::size_t i = 0; i < samples; ++i) {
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
    Flush();
    const std::vector<std::uint8_t> header = Header();
    FFile.WriteAt(0, header.data(), header.size());
    FFile.Commit();
}

}  // namespace trovela
