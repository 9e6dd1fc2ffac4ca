#include "mp3/effect_filter.h"

#include <atomic>

#include "mp3/mp3_player.h"

namespace trovela {

namespace {
// Process-wide, even, never reset: a new filter or a cleared ring goes on where the last
// one stopped. Only the decoding thread moves it.
std::atomic<std::size_t> GEchoWriteIndex{0};
// Bumped each time echo is switched on; a filter that sees it change clears its ring.
std::atomic<std::uint32_t> GEchoClears{0};

inline std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(value);  // modular since C++20: the low 16 bits
}
}  // namespace

TMp3FilterSettings& Mp3FilterSettings() {
    static TMp3FilterSettings settings;
    return settings;
}

void SetMp3Echo(bool on) {
    if (on) GEchoClears.fetch_add(1, std::memory_order_release);
    Mp3FilterSettings().EchoOn.store(on, std::memory_order_release);
}

TMp3EffectFilter::TMp3EffectFilter() : FClearSeen(GEchoClears.load(std::memory_order_acquire)) {}

std::size_t TMp3EffectFilter::EchoWriteIndex() {
    return GEchoWriteIndex.load(std::memory_order_relaxed);
}

int TMp3EffectFilter::Write(std::int16_t* samples, std::size_t frames, int rate) {
    const TMp3FilterSettings& settings = Mp3FilterSettings();
    const std::int32_t gain = settings.EffectGain.load(std::memory_order_relaxed);
    const bool vocalRemove = settings.VocalRemove.load(std::memory_order_relaxed);
    const std::int32_t vocalAmount = settings.VocalAmount.load(std::memory_order_relaxed);
    const bool echo = settings.EchoOn.load(std::memory_order_acquire);
    const std::int32_t speed = settings.EchoSpeedLevel.load(std::memory_order_relaxed);

    const std::uint32_t clears = GEchoClears.load(std::memory_order_acquire);
    if (echo && (!FEchoSeen || clears != FClearSeen)) FRing.fill(0);
    FEchoSeen = echo;
    FClearSeen = clears;

    const int declared = static_cast<int>(static_cast<std::int64_t>(rate) * speed / 100);
    // At unity gain with both effects off every sample stays as it is (x * 100 / 100 == x
    // for every 16-bit x): the usual case costs nothing.
    if (gain == 100 && !vocalRemove && !echo) return declared;

    std::size_t index = GEchoWriteIndex.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t left = samples[2 * i];
        std::int16_t right = samples[2 * i + 1];
        left = Low16(std::int32_t{left} * gain / 100);
        right = Low16(std::int32_t{right} * gain / 100);
        if (vocalRemove) {
            const std::int32_t a = std::int32_t{left} * vocalAmount / 100;
            const std::int32_t b = std::int32_t{right} * vocalAmount / 100;
            left = Low16(left - b);
            right = Low16(right - a);
        }
        if (echo) {
            const std::int32_t storedLeft = FRing[index];
            const std::int32_t storedRight = FRing[index + 1];
            left = Low16(storedRight * speed / 200 + left / 2);
            right = Low16(storedLeft * speed / 200 + right / 2);
            FRing[index] = left;
            FRing[index + 1] = right;
            index = (index + 2) % EchoSamples;
        }
        samples[2 * i] = left;
        samples[2 * i + 1] = right;
    }
    GEchoWriteIndex.store(index, std::memory_order_relaxed);
    return declared;
}

}  // namespace trovela
