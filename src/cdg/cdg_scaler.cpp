/*
 * Scales the 300 x 216 indexed screen into a 32-bit picture by nearest pixel, centred between
 * bars. Draw checks the buffer, has Prepare rebuild the placement and lookup tables if the size
 * changed, then writes the picture row by row. The divisions are all done in Prepare, so the inner
 * loop only looks things up.
 */
#include "cdg/cdg_scaler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace trovela {

// Cross-multiplies to compare the aspects, in 64 bits so that large sizes do not overflow, and
// rounds the derived side to the nearest pixel. For 640 x 480, 138240 <= 144000 gives the full
// width and a height of 138390 / 300 = 461; y is 19 / 2 = 9, so the bottom bar gets the odd row.
CdgPlacement PlaceCdgScreen(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    CdgPlacement placement;
    const std::int64_t w = width;
    const std::int64_t h = height;
    if (w * kCdgHeight <= h * kCdgWidth) {
        // As wide as the picture.
        placement.width = width;
        placement.height = static_cast<int>(
            std::max<std::int64_t>(1, (w * kCdgHeight + kCdgWidth / 2) / kCdgWidth));
    } else {
        placement.height = height;
        placement.width = static_cast<int>(
            std::max<std::int64_t>(1, (h * kCdgWidth + kCdgHeight / 2) / kCdgHeight));
    }
    placement.width = std::min(placement.width, width);
    placement.height = std::min(placement.height, height);
    placement.x = (width - placement.width) / 2;
    placement.y = (height - placement.height) / 2;
    return placement;
}

void CdgScaler::Prepare(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    placement_ = PlaceCdgScreen(width, height);
    // Each drawn pixel takes the screen pixel under its centre.
    const auto w = static_cast<std::int64_t>(placement_.width);
    const auto h = static_cast<std::int64_t>(placement_.height);
    columns_.resize(static_cast<std::size_t>(placement_.width));
    // The centre x + 0.5 is doubled to stay in integers. As 2 * x + 1 < 2 * w, the result stays
    // below kCdgWidth: with w = 640, x = 639 gives 383700 / 1280 = 299.
    for (std::int64_t x = 0; x < w; ++x)
        columns_[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>((2 * x + 1) * kCdgWidth / (2 * w));
    rows_.resize(static_cast<std::size_t>(placement_.height));
    for (std::int64_t y = 0; y < h; ++y)
        rows_[static_cast<std::size_t>(y)] =
            static_cast<std::uint16_t>((2 * y + 1) * kCdgHeight / (2 * h));
}

void CdgScaler::Draw(const CdgScreen& screen, std::span<std::uint32_t> target, int width,
                     int height, std::size_t stride, std::uint32_t barColour, bool seeThrough) {
    if (width <= 0 || height <= 0) return;
    const auto columns = static_cast<std::size_t>(width);
    // The last row needs only its `width` pixels, not a full stride. Throwing before Prepare
    // leaves the cached tables as they were.
    if (stride < columns ||
        target.size() < stride * static_cast<std::size_t>(height - 1) + columns)
        throw std::invalid_argument("The picture of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " does not fit its buffer");
    Prepare(width, height);
    // A copy, so that clearing the transparent entry leaves the screen's own palette alone.
    std::uint32_t colours[16];
    std::copy(screen.palette.begin(), screen.palette.end(), colours);
    if (seeThrough && screen.transparent >= 0 && screen.transparent < 16)
        colours[screen.transparent] = 0;
    screen.ShownIndices(shown_);

    const CdgPlacement& p = placement_;
    const auto left = static_cast<std::size_t>(p.x);
    const auto inner = static_cast<std::size_t>(p.width);
    const std::size_t right = columns - left - inner;
    std::uint32_t* base = target.data();
    const std::uint32_t* previous = nullptr;
    // Matches no row, so the first drawn row goes through the colour lookup and sets `previous`
    // before a copy reads it.
    int previousRow = -1;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* line = base + static_cast<std::size_t>(y) * stride;
        if (y < p.y || y >= p.y + p.height) {
            std::fill(line, line + columns, barColour);
            continue;
        }
        std::fill(line, line + left, barColour);
        std::fill(line + left + inner, line + left + inner + right, barColour);
        std::uint32_t* drawn = line + left;
        const int row = rows_[static_cast<std::size_t>(y - p.y)];
        if (row == previousRow) {
            // Most drawn rows repeat the one above them.
            std::memcpy(drawn, previous, inner * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* indices = shown_.data() + row * kCdgWidth;
        const std::uint16_t* map = columns_.data();
        for (std::size_t x = 0; x < inner; ++x) drawn[x] = colours[indices[map[x]] & 0x0F];
        previous = drawn;
        previousRow = row;
    }
}

}  // namespace trovela
