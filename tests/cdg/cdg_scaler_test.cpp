/*
 * Checks how the 300 by 216 CD+G screen is fitted into a picture of another size and drawn there
 * as 32-bit colours. Most tests write packets, decode them into a screen and let the scaler draw
 * it into a plain vector. The expected colour comes from the screen itself, by looking up the
 * palette at the index of the source pixel. Picture sizes are mostly chosen so that the scale is a
 * whole number and the source pixel follows by integer division. The caller owns the buffer and
 * gives its row stride in pixels.
 */
#include "cdg/cdg_scaler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/cdg_writer.h"

namespace trovela {
namespace {

using test::CdgWriter;

TEST(PlaceCdgScreen, KeepsTheAspectAndCentres) {
    // A placement reads left, top, width, height. For 1920 by 1080 the height decides: 1080 / 216
    // = 5, so the width is 1500 and (1920 - 1500) / 2 = 210 is left on each side. For 1000 by 1
    // the width would be 1.39 and becomes 1, and 999 / 2 rounds down to 499. A side never shrinks
    // below 1 unless the picture itself has no area.
    const struct {
        int width, height;
        CdgPlacement placement;
        const char* why;
    } cases[] = {
        {300, 216, {0, 0, 300, 216}, "its own size"},
        {600, 432, {0, 0, 600, 432}, "twice its size"},
        {1920, 1080, {210, 0, 1500, 1080}, "a wide screen: bars left and right"},
        {300, 400, {0, 92, 300, 216}, "a tall picture: bars above and below"},
        {1, 1, {0, 0, 1, 1}, "the smallest picture still shows something"},
        {1000, 1, {499, 0, 1, 1}, "a line"},
        {0, 10, {0, 0, 0, 0}, "no picture"},
        {-4, 10, {0, 0, 0, 0}, "no picture"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceCdgScreen(c.width, c.height), c.placement) << c.why;
}

// A screen where every pixel's colour says where it is: 16 colours in stripes both ways.
CdgScreen PatternScreen(bool offsets) {
    CdgWriter writer;
    writer.Colours(false, {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF});
    writer.Colours(true, {0x888, 0x008, 0x080, 0x088, 0x800, 0x808, 0x880, 0x123});
    for (int row = 0; row < kCdgRows; ++row)
        for (int column = 0; column < kCdgColumns; ++column) {
            std::array<std::uint8_t, 12> bits{};
            for (std::size_t i = 0; i < 12; ++i) bits[i] = (i % 2 == 0) ? 0b101010 : 0b010101;
            // The two colour numbers differ by 2 * row + 5, which is odd, so they never coincide
            // modulo 16: tile (0, 0) gets 0 and 5. With the alternating bits each tile is a
            // checkerboard, and as all 16 colours differ, sampling one pixel off inside a tile
            // shows.
            writer.Tile(row, column, (row + column) % 16, (row * 3 + column + 5) % 16, bits);
        }
    // No coarse move, only fine offsets of 4 and 7 pixels.
    if (offsets) writer.Scroll(true, 0, 0, 4, 0, 7);
    CdgStream stream = CdgStream::FromBytes(writer.bytes(), "pattern.cdg");
    CdgDecoder decoder(stream);
    // Returned by value, since the stream and decoder end with this function.
    return decoder.ScreenAfter(stream.PacketCount());
}

TEST(CdgScaler, TwiceTheSizeGivesEveryScreenPixelAsTwoByTwo) {
    for (bool offsets : {false, true}) {
        const CdgScreen screen = PatternScreen(offsets);
        CdgScaler scaler;
        // The fill value is no palette colour, as its top byte is not 0xFF, so a pixel left
        // undrawn fails the comparison.
        std::vector<std::uint32_t> picture(600 * 432, 0x12345678);
        scaler.Draw(screen, picture, 600, 432, 600);
        for (int y = 0; y < 432; ++y)
            for (int x = 0; x < 600; ++x)
                ASSERT_EQ(picture[static_cast<std::size_t>(y * 600 + x)],
                          screen.palette[screen.IndexAt(x / 2, y / 2)])
                    << x << "," << y << (offsets ? " with offsets" : "");
    }
}

TEST(CdgScaler, AWideScreenGetsBarsAndLeavesThePaddingOfEachRowAlone) {
    const CdgScreen screen = PatternScreen(false);
    CdgScaler scaler;
    // Each row has 80 pixels beyond the 1920 drawn, and they must keep their value.
    const std::size_t stride = 2000;
    const std::uint32_t untouched = 0x0BADF00D;
    std::vector<std::uint32_t> picture(stride * 1080, untouched);
    // Twice at one size (the tables are kept), then a smaller size into the same buffer.
    for (int pass = 0; pass < 2; ++pass) scaler.Draw(screen, picture, 1920, 1080, stride, 0xFF202020);
    auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y) * stride + x]; };
    for (int y = 0; y < 1080; y += 53) {
        EXPECT_EQ(at(0, y), 0xFF202020u);
        EXPECT_EQ(at(209, y), 0xFF202020u);
        EXPECT_EQ(at(1710, y), 0xFF202020u);
        EXPECT_EQ(at(1919, y), 0xFF202020u);
        EXPECT_EQ(at(1920, y), untouched);
        EXPECT_EQ(at(1999, y), untouched);
    }
    // The first and last drawn pixels are the screen's corners; 1500 / 300 = 5 per pixel.
    EXPECT_EQ(at(210, 0), screen.palette[screen.IndexAt(0, 0)]);
    EXPECT_EQ(at(1709, 1079), screen.palette[screen.IndexAt(299, 215)]);
    for (int y = 0; y < 1080; y += 7)
        for (int x = 210; x < 1710; x += 3)
            ASSERT_EQ(at(x, y), screen.palette[screen.IndexAt((x - 210) / 5, y * 216 / 1080)])
                << x << "," << y;

    // This pixel lies inside the large picture but just past the corner of the small one, so it
    // must still hold the earlier drawing.
    const std::uint32_t beyond = at(300, 216);
    scaler.Draw(screen, picture, 300, 216, stride);
    EXPECT_EQ(at(299, 215), screen.palette[screen.IndexAt(299, 215)]);
    EXPECT_EQ(at(150, 0), screen.palette[screen.IndexAt(150, 0)]);
    EXPECT_EQ(at(300, 216), beyond) << "beyond the smaller picture nothing is drawn";
}

TEST(CdgScaler, TheTransparentColourIsSeeThroughOnlyWhenAsked) {
    CdgWriter writer;
    writer.Colours(false, {0x000, 0xF00, 0x0F0, 0x00F, 0xFFF, 0xFFF, 0xFFF, 0xFFF});
    writer.MemoryPreset(2).Block(0, 0, 1).Transparent(2);
    CdgStream stream = CdgStream::FromBytes(writer.bytes(), "t.cdg");
    CdgDecoder decoder(stream);
    const CdgScreen& screen = decoder.ScreenAfter(stream.PacketCount());
    CdgScaler scaler;
    std::vector<std::uint32_t> picture(300 * 216);
    scaler.Draw(screen, picture, 300, 216, 300, 0xFF000000u, true);
    EXPECT_EQ(picture[0], 0xFFFF0000u);
    // Pixel (100, 100) is outside the one tile of colour 1 and so has the preset colour 2. Asked
    // for transparency it becomes 0, with no alpha; without it, opaque green.
    EXPECT_EQ(picture[300 * 100 + 100], 0u);
    scaler.Draw(screen, picture, 300, 216, 300);
    EXPECT_EQ(picture[300 * 100 + 100], 0xFF00FF00u);
}

TEST(CdgScaler, RefusesABufferTooSmallForThePicture) {
    const CdgScreen screen;
    CdgScaler scaler;
    // One pixel short of 50 full rows.
    std::vector<std::uint32_t> picture(100 * 50 - 1);
    EXPECT_THROW(scaler.Draw(screen, picture, 100, 50, 100), std::invalid_argument);
    // Ten rows fit easily here, so only the stride can be the reason to refuse.
    EXPECT_THROW(scaler.Draw(screen, picture, 100, 10, 99), std::invalid_argument)
        << "a stride below the width";
    // 49 full strides and 60 pixels make 4960, exactly what is needed.
    std::vector<std::uint32_t> exact(100 * 49 + 60);
    EXPECT_NO_THROW(scaler.Draw(screen, exact, 60, 50, 100)) << "the last row needs only its width";
}

}  // namespace
}  // namespace trovela
