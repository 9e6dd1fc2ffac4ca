// The video frames' YUV layouts turned into pixels: the studio-range colours land on their
// RGB values, each pixel takes the chroma of its own 2x2 (4:2:0) or 2x1 (4:2:2) block, and
// padded rows (a stride beyond the width) are read at the stride.
#include "lyrics/yuv_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace trovela {
namespace {

TEST(YuvConvertTest, StudioRangeColoursBecomeTheirRgbValues) {
    struct Case {
        int y, u, v;
        std::uint32_t rgb;
        int tolerance;
    };
    const Case cases[] = {
        {16, 128, 128, 0xFF000000, 0},   // black
        {235, 128, 128, 0xFFFFFFFF, 0},  // white
        {126, 128, 128, 0xFF808080, 1},  // mid grey
        {81, 90, 240, 0xFFFF0000, 2},    // red
        {145, 54, 34, 0xFF00FF00, 2},    // green
        {41, 240, 110, 0xFF0000FF, 2},   // blue
        {0, 128, 128, 0xFF000000, 0},    // below black: clamped, never wrapped to bright
        {255, 128, 128, 0xFFFFFFFF, 0},  // above white: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v);
        const std::uint32_t got = YuvToRgb(c.y, c.u, c.v);
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int shift : {16, 8, 0}) {
            const int g = static_cast<int>((got >> shift) & 0xFF);
            const int e = static_cast<int>((c.rgb >> shift) & 0xFF);
            EXPECT_NEAR(g, e, c.tolerance) << shift;
        }
    }
}

// A 4 x 4 picture: the left half black, the right half white; the top half's chroma blue,
// the bottom half's red. Rows are padded to 8 bytes.
TEST(YuvConvertTest, EachPixelTakesTheChromaOfItsBlockAndRowsAreReadAtTheirStride) {
    const std::uint8_t luma[4][8] = {{16, 16, 235, 235, 99, 99, 99, 99},
                                     {16, 16, 235, 235, 99, 99, 99, 99},
                                     {16, 16, 235, 235, 99, 99, 99, 99},
                                     {16, 16, 235, 235, 99, 99, 99, 99}};
    const std::uint8_t u420[2][8] = {{240, 240, 9, 9, 9, 9, 9, 9}, {90, 90, 9, 9, 9, 9, 9, 9}};
    const std::uint8_t v420[2][8] = {{110, 110, 9, 9, 9, 9, 9, 9}, {240, 240, 9, 9, 9, 9, 9, 9}};
    std::vector<std::uint32_t> out(4 * 4, 0);
    ConvertPlanarYuv({&luma[0][0], 8}, {&u420[0][0], 8}, {&v420[0][0], 8}, TChroma::Yuv420, 4, 4,
                     reinterpret_cast<std::uint8_t*>(out.data()), 16);
    auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y * 4 + x)]; };
    EXPECT_EQ(at(0, 0), YuvToRgb(16, 240, 110));
    EXPECT_EQ(at(3, 1), YuvToRgb(235, 240, 110));
    EXPECT_EQ(at(1, 2), YuvToRgb(16, 90, 240));
    EXPECT_EQ(at(2, 3), YuvToRgb(235, 90, 240));

    // 4:2:2: one chroma row per luma row.
    const std::uint8_t u422[4][2] = {{240, 240}, {90, 90}, {128, 128}, {240, 90}};
    const std::uint8_t v422[4][2] = {{110, 110}, {240, 240}, {128, 128}, {110, 240}};
    ConvertPlanarYuv({&luma[0][0], 8}, {&u422[0][0], 2}, {&v422[0][0], 2}, TChroma::Yuv422, 4, 4,
                     reinterpret_cast<std::uint8_t*>(out.data()), 16);
    EXPECT_EQ(at(0, 1), YuvToRgb(16, 90, 240));
    EXPECT_EQ(at(3, 2), YuvToRgb(235, 128, 128));
    EXPECT_EQ(at(1, 3), YuvToRgb(16, 240, 110));
    EXPECT_EQ(at(2, 3), YuvToRgb(235, 90, 240));

    // NV12: u and v interleaved in one plane.
    const std::uint8_t uv[2][8] = {{240, 110, 90, 240, 0, 0, 0, 0}, {128, 128, 54, 34, 0, 0, 0, 0}};
    ConvertNv12({&luma[0][0], 8}, {&uv[0][0], 8}, 4, 4, reinterpret_cast<std::uint8_t*>(out.data()),
                16);
    EXPECT_EQ(at(1, 0), YuvToRgb(16, 240, 110));
    EXPECT_EQ(at(2, 1), YuvToRgb(235, 90, 240));
    EXPECT_EQ(at(0, 3), YuvToRgb(16, 128, 128));
    EXPECT_EQ(at(3, 2), YuvToRgb(235, 54, 34));
}

}  // namespace
}  // namespace trovela
