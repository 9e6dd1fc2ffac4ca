/*
 * Converts YUV pictures pixel by pixel: each converter finds the three samples, YuvToRgb computes
 * the colour and StorePixel writes it. The two converters differ only in where the chroma samples
 * lie. The caller supplies planes and an output buffer large enough for the given width and
 * height.
 */
#include "lyrics/yuv_convert.h"

#include <algorithm>
#include <cstring>

namespace trovela {

namespace {

int Clamp8(int value) {
    return std::clamp(value, 0, 255);
}

// Copies the bytes because `row` need not be aligned for a 32-bit write.
void StorePixel(std::uint8_t* row, int x, std::uint32_t pixel) {
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
}

}  // namespace

std::uint32_t YuvToRgb(int y, int u, int v) {
    // Studio range: black at 16, white at 235, chroma centred on 128; fixed point over 2^8.
    const int c = (y - 16) * 298;
    // Adding 128 before the shift by 8 rounds to nearest. White (235, 128, 128) gives 219 * 298 +
    // 128 = 65390, which shifts to 255; luma 255 would give 278, hence the clamp.
    const int d = u - 128;
    const int e = v - 128;
    const int r = Clamp8((c + 409 * e + 128) >> 8);
    const int g = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
    const int b = Clamp8((c + 516 * d + 128) >> 8);
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

void ConvertPlanarYuv(TYuvPlane y, TYuvPlane u, TYuvPlane v, TChroma chroma, int width,
                      int height, std::uint8_t* out, int outStride) {
    for (int row = 0; row < height; ++row) {
        // In 4:2:0 two picture rows share a chroma row: rows 4 and 5 both read row 2.
        const int chromaRow = chroma == TChroma::Yuv420 ? row / 2 : row;
        const std::uint8_t* ys = y.data + static_cast<std::ptrdiff_t>(row) * y.stride;
        const std::uint8_t* us = u.data + static_cast<std::ptrdiff_t>(chromaRow) * u.stride;
        const std::uint8_t* vs = v.data + static_cast<std::ptrdiff_t>(chromaRow) * v.stride;
        std::uint8_t* dest = out + static_cast<std::ptrdiff_t>(row) * outStride;
        for (int x = 0; x < width; ++x) StorePixel(dest, x, YuvToRgb(ys[x], us[x / 2], vs[x / 2]));
    }
}

void ConvertNv12(TYuvPlane y, TYuvPlane interleaved, int width, int height, std::uint8_t* out,
                 int outStride) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* ys = y.data + static_cast<std::ptrdiff_t>(row) * y.stride;
        const std::uint8_t* uv =
            interleaved.data + static_cast<std::ptrdiff_t>(row / 2) * interleaved.stride;
        std::uint8_t* dest = out + static_cast<std::ptrdiff_t>(row) * outStride;
        for (int x = 0; x < width; ++x) {
            // Rounds x down to even: pixels 4 and 5 both take u from byte 4 and v from byte 5.
            const int pair = (x / 2) * 2;
            StorePixel(dest, x, YuvToRgb(ys[x], uv[pair], uv[pair + 1]));
        }
    }
}

}  // namespace trovela
