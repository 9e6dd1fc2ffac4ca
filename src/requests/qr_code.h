#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace trovela {

// The light modules a reader needs around a QR code on every side.
inline constexpr int kQrQuietZone = 4;

// A QR code's modules, row by row, without the quiet zone: `size` by `size` with
// size = 17 + 4 * version.
struct TQrMatrix {
    int version = 0;
    int size = 0;
    std::vector<std::uint8_t> modules;  // 1 dark, 0 light

    bool Dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size &&
               modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                       static_cast<std::size_t>(x)] != 0;
    }
};

// The QR code of `text` (bytes, UTF-8 for a URL), error correction level M (a screen seen
// across a room may be partly glared), the smallest version that holds it. Nothing when the
// text is empty or too long for any version.
std::optional<TQrMatrix> EncodeQr(std::string_view text);

}  // namespace trovela
