#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mp3/mp3_player.h"

namespace trovela {

// The 16-band equalizer the player runs on every decoded block before the output filter,
// for MP3 and Ogg Vorbis alike. Band n of the table (0 to 15, left and right apart) is a
// peaking filter at EqualizerFrequency(n); a table value v gives v / 128 * 12 dB.
// A flat table (all of bands 0 to 15 zero) leaves the samples untouched, bit for bit.
//
// Threads: one thread (the decoding thread) at a time; never allocates.
class TEqualizer {
  public:
    static constexpr int Bands = 16;
    // Centre frequencies spaced 0.6 octave apart from 31.25 Hz to 16 kHz, so the 16 bands
    // cover the audible range evenly on a logarithmic scale.
    static double EqualizerFrequency(int band);
    static double BandGainDb(std::int8_t value) { return value / 128.0 * 12.0; }

    // Takes a new table or rate (recomputes the filters, keeping their state).
    void Set(const TEqualizerTable& table, int rate);
    bool Flat() const { return FFlat; }
    // Filters `frames` interleaved stereo frames in place (saturating at 16 bits).
    void Process(std::int16_t* samples, std::size_t frames);

  private:
    struct TBiquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        bool active = false;
        double Run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    std::array<std::array<TBiquad, Bands>, 2> FBands{};  // [channel][band]
    bool FFlat = true;
};

}  // namespace trovela
