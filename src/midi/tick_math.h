#pragma once

#include <cstdint>
#include <limits>

namespace trovela {

// Song positions (ticks) and song times (milliseconds) are int32. Their sums and products are
// taken in 64 bits and brought back with saturation: a position past the int32 range stays at
// its end instead of wrapping to the other sign, so a damaged song or an extreme delay never
// puts a marker at a negative tick or shows a negative time.
constexpr std::int32_t SaturatedInt32(std::int64_t value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value > kMax ? kMax : (value < kMin ? kMin : value));
}

// a + b, held to the int32 range.
constexpr std::int32_t SaturatedAdd(std::int64_t a, std::int64_t b) {
    return SaturatedInt32(a + b);
}

}  // namespace trovela
