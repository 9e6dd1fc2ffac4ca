/*
 * Writes a WAV file with tone bursts at chosen times and finds such bursts again in samples.
 * WriteBurstWave builds the whole signal in memory before writing it; BurstOnsets needs only
 * samples, wherever they came from.
 */
#include "common/burst_wave.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace trovela::test {

void WriteBurstWave(const std::string& path, double seconds, const std::vector<double>& starts,
                    int rate) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const auto perSecond = static_cast<std::uint32_t>(rate);
    std::vector<std::int16_t> samples(frames, 0);
    for (double start : starts) {
        const auto first = static_cast<std::uint32_t>(start * rate);
        for (std::uint32_t i = 0; i < perSecond * 3 / 10 && first + i < frames; ++i)
            samples[first + i] =
                static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 440 * i / rate));
    }
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The 36 bytes besides the samples are 4 for "WAVE", 24 for the fmt chunk and 8 for the data
    // chunk's header.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(perSecond);
    u32(perSecond * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(frames * 2));
}

std::vector<std::size_t> BurstOnsets(const std::int16_t* samples, std::size_t count, int rate) {
    std::vector<std::size_t> onsets;
    const auto tenth = static_cast<std::size_t>(rate / 10);
    std::size_t quiet = static_cast<std::size_t>(rate);
    for (std::size_t i = 0; i < count; ++i) {
        // A burst's sine starts at zero, so at 44100 Hz its onset is found 4 samples in: sample 3
        // is 2991, still quiet. The dips between half-waves are far shorter than `tenth` and start
        // no new onset.
        if (std::abs(static_cast<int>(samples[i])) > 3000) {
            if (quiet >= tenth) onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

}  // namespace trovela::test
