/*
 * Shapes interleaved 16-bit stereo in place with a row of peaking filters per channel. Set turns
 * the band table and sample rate into coefficients, and Process runs each sample through the
 * active bands in series. The coefficients depend on the rate, so a new rate needs another Set.
 */
#include "mp3/equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trovela {

namespace {
// Each band spans 0.6 octave: Q from the bandwidth N in octaves, sqrt(2^N) / (2^N - 1).
const double BandQ = std::sqrt(std::pow(2.0, 0.6)) / (std::pow(2.0, 0.6) - 1.0);
}  // namespace

double TEqualizer::EqualizerFrequency(int band) {
    // Band 0 sits at 31.25 Hz and band 5, three octaves up, at 250 Hz.
    return 31.25 * std::pow(2.0, 0.6 * band);
}

void TEqualizer::Set(const TEqualizerTable& table, int rate) {
    FFlat = true;
    for (int channel = 0; channel < 2; ++channel) {
        for (int band = 0; band < Bands; ++band) {
            TBiquad& filter = FBands[static_cast<std::size_t>(channel)][static_cast<std::size_t>(band)];
            // The second channel's values start at index 32, so its band 3 is entry 35.
            const std::int8_t value = table[static_cast<std::size_t>(channel * 32 + band)];
            const double frequency = EqualizerFrequency(band);
            // A band at or above the Nyquist frequency cannot be shaped: left out.
            if (value == 0 || rate <= 0 || frequency >= rate * 0.45) {
                // The limit is 0.45 of the rate: 19845 Hz at 44100.
                filter.active = false;
                continue;
            }
            // The peaking filter of the audio-EQ cookbook (R. Bristow-Johnson).
            const double a = std::pow(10.0, BandGainDb(value) / 40.0);
            const double w0 = 2.0 * std::numbers::pi * frequency / rate;
            const double alpha = std::sin(w0) / (2.0 * BandQ);
            const double a0 = 1.0 + alpha / a;
            filter.b0 = (1.0 + alpha * a) / a0;
            filter.b1 = -2.0 * std::cos(w0) / a0;
            filter.b2 = (1.0 - alpha * a) / a0;
            filter.a1 = filter.b1;
            filter.a2 = (1.0 - alpha / a) / a0;
            // Only a band that was off starts from silence; a running one keeps its history, so
            // changing its gain causes no jump.
            if (!filter.active) filter.x1 = filter.x2 = filter.y1 = filter.y2 = 0;
            filter.active = true;
            FFlat = false;
        }
    }
}

void TEqualizer::Process(std::int16_t* samples, std::size_t frames) {
    if (FFlat) return;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        auto& bands = FBands[channel];
        for (std::size_t i = 0; i < frames; ++i) {
            double x = samples[2 * i + channel];
            for (TBiquad& filter : bands)
                if (filter.active) x = filter.Run(x);
            // Bands pass doubles along unclipped; clamping comes last, so the rounded value fits
            // 16 bits.
            samples[2 * i + channel] =
                static_cast<std::int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0)));
        }
    }
}

}  // namespace trovela
