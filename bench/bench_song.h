#pragma once

// A generated song for the sequencer benchmarks: 120 bpm in 4/4, a melody in eighth notes,
// three-note chords and a bass line in quarter notes, drums in eighths, with controller
// changes every bar, built through the song model.

#include <cstdint>

#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela::bench {

inline void AddShort(TMidiTrack& track, std::int32_t tick, std::uint8_t status, std::uint8_t d1,
                     std::uint8_t d2 = 0) {
    TEventData body{status, {d1, d2, 0, 0}};
    track.InsertEvent(tick, body, 0);
}

// `seconds` of music at 120 bpm (960 ticks per second at 480 ticks per quarter note).
inline void MakeBenchSong(TMidiData& song, int seconds) {
    song.New();
    song.SetPPQN(480);
    song.AddNewTrack(0);
    const std::uint8_t tempo[3] = {0x07, 0xA1, 0x20};  // 500,000 us
    const std::uint8_t signature[4] = {4, 2, 24, 8};
    song.GetTrack(0)->InsertMetaEvent(0, 0x51, 3, tempo);
    song.GetTrack(0)->InsertMetaEvent(0, 0x58, 4, signature);
    const std::int32_t end = seconds * 960;
    const std::uint8_t channels[4] = {0, 1, 2, 9};
    const std::uint8_t programs[4] = {0, 48, 33, 0};
    static const std::uint8_t melody[8] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int t = 0; t < 4; ++t) {
        song.AddNewTrack(t + 1);
        TMidiTrack& track = *song.GetTrack(t + 1);
        track.FChannel = static_cast<std::int8_t>(channels[t]);
        const auto ch = channels[t];
        AddShort(track, 0, static_cast<std::uint8_t>(0xC0 | ch), programs[t]);
        AddShort(track, 0, static_cast<std::uint8_t>(0xB0 | ch), 7, 100);
        AddShort(track, 0, static_cast<std::uint8_t>(0xB0 | ch), 10,
                 static_cast<std::uint8_t>(32 + 20 * t));
        int n = 0;
        for (std::int32_t tick = 0; tick < end; ++n) {
            const std::uint8_t on = static_cast<std::uint8_t>(0x90 | ch);
            const std::uint8_t off = static_cast<std::uint8_t>(0x80 | ch);
            if (t == 0 || t == 3) {  // eighths
                std::uint8_t key = t == 0 ? melody[n % 8] : (n % 2 == 0 ? 36 : 42);
                AddShort(track, tick, on, key, 90);
                AddShort(track, tick + 200, off, key, 0);
                tick += 240;
            } else if (t == 1) {  // chords
                for (std::uint8_t k : {48, 52, 55}) {
                    AddShort(track, tick, on, static_cast<std::uint8_t>(k + n % 5), 70);
                    AddShort(track, tick + 440, off, static_cast<std::uint8_t>(k + n % 5), 0);
                }
                tick += 480;
            } else {  // bass, with an expression change each bar
                if (n % 4 == 0)
                    AddShort(track, tick, static_cast<std::uint8_t>(0xB0 | ch), 11,
                             static_cast<std::uint8_t>(100 + n % 27));
                AddShort(track, tick, on, static_cast<std::uint8_t>(36 + n % 7), 100);
                AddShort(track, tick + 400, off, static_cast<std::uint8_t>(36 + n % 7), 0);
                tick += 480;
            }
        }
    }
}

}  // namespace trovela::bench
