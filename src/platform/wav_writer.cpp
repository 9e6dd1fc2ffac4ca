/*
 * Collects 16-bit samples in memory and builds the complete WAV file from them in one go. Append
 * only grows the list, Bytes puts the header before the samples, and Save hands the result to an
 * atomic file write. Saving leaves the samples in place, so more can be appended and the longer
 * recording saved again.
 */
#include "platform/wav_writer.h"

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

namespace {
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The array type takes four-letter literals only; their terminator is not copied.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}
}  // namespace

std::vector<std::uint8_t> WavHeader(int sampleRate, int channels, std::uint32_t dataBytes) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
    Put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    return out;
}

// At least one channel, because Frames divides by the count.
TWavWriter::TWavWriter(int sampleRate, int channels)
    : FSampleRate(sampleRate), FChannels(channels < 1 ? 1 : channels) {}

void TWavWriter::Append(const std::int16_t* interleaved, std::size_t frames) {
    // The caller must supply frames times channels values: 100 stereo frames read 200.
    FSamples.insert(FSamples.end(), interleaved,
                    interleaved + frames * static_cast<std::size_t>(FChannels));
}

std::vector<std::uint8_t> TWavWriter::Bytes() const {
    // Counted in 64 bits so that the limit is checked before the size is narrowed for the header.
    const std::uint64_t dataBytes = FSamples.size() * 2;
    // The RIFF sizes are 32-bit; longer recordings cannot be one canonical file.
    if (dataBytes > 0xFFFFFFFFull - 36) throw Exception("Recording too long for a WAV file");
    std::vector<std::uint8_t> out =
        WavHeader(FSampleRate, FChannels, static_cast<std::uint32_t>(dataBytes));
    out.reserve(44 + dataBytes);
    // Written byte by byte, low byte first whatever the machine's own order: -2 becomes FE FF.
    for (std::int16_t s : FSamples) Put16(out, static_cast<std::uint16_t>(s));
    return out;
}

void TWavWriter::Save(const std::string& path) const {
    WriteFileAtomically(path, Bytes());
}

}  // namespace trovela
