#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cdg/cdg_decoder.h"

namespace trovela {

// Where the 300 x 216 screen goes in a picture of another size: as big as fits with its
// aspect kept, centred; the rest are bars.
struct CdgPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CdgPlacement&) const = default;
};
CdgPlacement PlaceCdgScreen(int width, int height);

// Draws a screen into a 32-bit picture (0xAARRGGBB, as an RGB32 or ARGB32 image holds it) of
// any size: nearest-pixel scaling with the aspect kept, the bars in `barColour`. With
// `seeThrough` the screen's transparent colour is drawn as 0x00000000. It keeps the tables of
// the last size, so drawing every frame at one size allocates nothing.
//
// One thread uses a scaler.
class CdgScaler {
  public:
    // `target` holds `height` rows of `stride` pixels, the first `width` of each drawn.
    // Throws std::invalid_argument when it is too small for that.
    void Draw(const CdgScreen& screen, std::span<std::uint32_t> target, int width, int height,
              std::size_t stride, std::uint32_t barColour = 0xFF000000u,
              bool seeThrough = false);

  private:
    void Prepare(int width, int height);

    int width_ = -1;
    int height_ = -1;
    CdgPlacement placement_;
    std::vector<std::uint16_t> columns_;  // the screen's column of each drawn column
    std::vector<std::uint16_t> rows_;     // the screen's row of each drawn row
    std::array<std::uint8_t, kCdgWidth * kCdgHeight> shown_{};
};

}  // namespace trovela
