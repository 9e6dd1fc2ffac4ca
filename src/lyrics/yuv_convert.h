#pragma once

#include <cstdint>

namespace trovela {

// Planar YUV pictures (8 bits a sample, studio range, BT.601 colours) turned into 32-bit
// 0xAARRGGBB pixels. The video decoders hand most frames over in these layouts; converting
// them here keeps the video off the graphics card, whose conversion is not there everywhere.
//
// Threads: any (no state).

// One plane: its first byte and the bytes from one row to the next.
struct TYuvPlane {
    const std::uint8_t* data = nullptr;
    int stride = 0;
};

// The chroma planes' subsampling: 4:2:0 (half width, half height) or 4:2:2 (half width).
enum class TChroma : std::uint8_t { Yuv420, Yuv422 };

// The pixel of one sample triple.
std::uint32_t YuvToRgb(int y, int u, int v);

// Writes width x height pixels to `out` (outStride bytes from row to row). Planar layouts
// have separate u and v planes; semi-planar ones (NV12) interleave u and v in one plane
// (`interleaved`, u first).
void ConvertPlanarYuv(TYuvPlane y, TYuvPlane u, TYuvPlane v, TChroma chroma, int width,
                      int height, std::uint8_t* out, int outStride);
void ConvertNv12(TYuvPlane y, TYuvPlane interleaved, int width, int height, std::uint8_t* out,
                 int outStride);

}  // namespace trovela
