#pragma once

// Small Standard MIDI Files written by the tests: a format-1 song with a tempo, a karaoke
// text track and a melody, so that a test knows every note and syllable it plays.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace trovela::test {

struct TSyllable {
    std::int32_t tick;
    std::string text;  // "\" starts a paragraph, "/" a line, as karaoke files write them
    int key;           // the melody note sung with it
};

// A KAR song at `microsecondsPerQuarter`, 480 ticks per quarter: track 0 the tempo, track 1
// the "@T" title and the syllables as text events, track 2 the melody on `channel`, one
// note per syllable lasting `noteTicks`.
inline std::vector<std::uint8_t> KaraokeSong(const std::string& title,
                                             const std::vector<TSyllable>& syllables,
                                             int channel = 3,
                                             std::uint32_t microsecondsPerQuarter = 500000,
                                             std::int32_t noteTicks = 400) {
    struct TEvent {
        std::int32_t tick;
        std::vector<std::uint8_t> bytes;
    };
    auto text = [](std::int32_t tick, std::uint8_t type, std::string_view s) {
        TEvent e{tick, {0xFF, type, static_cast<std::uint8_t>(s.size())}};
        e.bytes.insert(e.bytes.end(), s.begin(), s.end());
        return e;
    };
    std::vector<std::vector<TEvent>> tracks(3);
    tracks[0].push_back({0,
                         {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                          static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                          static_cast<std::uint8_t>(microsecondsPerQuarter)}});
    tracks[1].push_back(text(0, 0x01, "@KMIDI KARAOKE FILE"));
    tracks[1].push_back(text(0, 0x01, "@T" + title));
    const auto status = static_cast<std::uint8_t>(0x90 | channel);
    tracks[2].push_back({0, {static_cast<std::uint8_t>(0xC0 | channel), 0}});
    for (const TSyllable& s : syllables) {
        tracks[1].push_back(text(s.tick, 0x01, s.text));
        tracks[2].push_back({s.tick, {status, static_cast<std::uint8_t>(s.key), 100}});
        tracks[2].push_back({s.tick + noteTicks, {status, static_cast<std::uint8_t>(s.key), 0}});
    }
    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0};
    for (auto& track : tracks) {
        std::stable_sort(track.begin(), track.end(),
                         [](const TEvent& a, const TEvent& b) { return a.tick < b.tick; });
        std::vector<std::uint8_t> body;
        std::int32_t last = 0;
        for (const TEvent& e : track) {
            std::uint32_t delta = static_cast<std::uint32_t>(e.tick - last);
            last = e.tick;
            std::uint8_t buffer[5];
            int n = 0;
            buffer[n++] = static_cast<std::uint8_t>(delta & 0x7F);
            while ((delta >>= 7) != 0)
                buffer[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
            while (n > 0) body.push_back(buffer[--n]);
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        const auto size = static_cast<std::uint32_t>(body.size());
        out.insert(out.end(),
                   {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24),
                    static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                    static_cast<std::uint8_t>(size)});
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace trovela::test
