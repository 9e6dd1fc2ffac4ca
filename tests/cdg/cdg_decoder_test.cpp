#include "cdg/cdg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cdg/cdg_stream.h"
#include "common/cdg_writer.h"

namespace trovela {
namespace {

using test::CdgWriter;

CdgStream StreamOf(const CdgWriter& writer) {
    return CdgStream::FromBytes(writer.bytes(), "test.cdg");
}

// The screen after the first `count` packets, applied one by one from a blank screen: what
// the decoder must show however it got there.
CdgScreen StraightRun(const CdgStream& stream, std::size_t count) {
    CdgScreen screen;
    for (std::size_t i = 0; i < std::min(count, stream.PacketCount()); ++i)
        ApplyCdgPacket(screen, stream.Packet(i));
    return screen;
}

TEST(CdgColours, TablesSpreadFourBitsPerChannelAndIgnoreTheSubcodeBits) {
    CdgWriter writer;
    writer.Colours(false, {0x000, 0xFFF, 0xF00, 0x0F0, 0x00F, 0x123, 0x9AB, 0x4C7});
    writer.Colours(true, {0x800, 0x080, 0x008, 0x111, 0xEEE, 0x5A5, 0x3D2, 0xC0C});
    // The same low table again with the two top bits of every data byte set (channels P and
    // Q of the subcode): they carry nothing for the colours.
    CdgWriter::Data noisy{};
    const std::uint16_t sample[] = {0x000, 0xFFF, 0xF00, 0x0F0, 0x00F, 0x123, 0x9AB, 0x4C7};
    for (int i = 0; i < 8; ++i) {
        const int r = sample[i] >> 8 & 0xF, g = sample[i] >> 4 & 0xF, b = sample[i] & 0xF;
        noisy[2 * i] = static_cast<std::uint8_t>(0xC0 | r << 2 | g >> 2);
        noisy[2 * i + 1] = static_cast<std::uint8_t>(0xC0 | (g & 3) << 4 | b);
    }
    writer.Graphics(30, noisy);
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);
    const std::uint32_t expected[16] = {
        0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF112233,
        0xFF99AABB, 0xFF44CC77, 0xFF880000, 0xFF008800, 0xFF000088, 0xFF111111,
        0xFFEEEEEE, 0xFF55AA55, 0xFF33DD22, 0xFFCC00CC};
    for (std::size_t count : {std::size_t{2}, std::size_t{3}}) {
        const CdgScreen& screen = decoder.ScreenAfter(count);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(screen.palette[i], expected[i]) << "colour " << i << " after " << count;
    }
}

TEST(CdgPresets, MemoryPresetFillsEverythingAndBorderPresetOnlyTheFrame) {
    CdgWriter writer;
    writer.MemoryPreset(3).BorderPreset(5);
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);
    const CdgScreen& screen = decoder.ScreenAfter(2);
    const struct {
        int x, y, colour;
    } cases[] = {
        {0, 0, 5},      {5, 100, 5},     {6, 11, 5},    // left and top border
        {6, 12, 3},     {293, 203, 3},   {150, 100, 3}, // first, last and a middle inside pixel
        {294, 12, 5},   {299, 215, 5},   {150, 204, 5}, // right and bottom border
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen.IndexAt(c.x, c.y), c.colour) << c.x << "," << c.y;
    // A later memory preset paints the border too.
    writer.MemoryPreset(7);
    CdgStream again = StreamOf(writer);
    CdgDecoder later(again);
    EXPECT_EQ(later.ScreenAfter(3).IndexAt(0, 0), 7);
}

TEST(CdgTiles, DrawTheirBitsLeftmostFirstAndXorCombinesWithWhatIsThere) {
    CdgWriter writer;
    std::array<std::uint8_t, 12> bits{};
    bits[0] = 0b100000;   // the leftmost pixel of the first row
    bits[11] = 0b000001;  // the rightmost pixel of the last row
    writer.MemoryPreset(0).Tile(2, 3, 1, 2, bits);
    std::array<std::uint8_t, 12> xorBits{};
    xorBits[0] = 0b110000;
    writer.Tile(2, 3, 4, 8, xorBits, true);
    // Tiles outside the screen's 18 rows and 50 columns draw nothing.
    writer.Tile(18, 0, 9, 9, bits).Tile(0, 50, 9, 9, bits);
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);

    const CdgScreen& drawn = decoder.ScreenAfter(2);
    const int left = 3 * 6, top = 2 * 12;
    EXPECT_EQ(drawn.IndexAt(left, top), 2);
    EXPECT_EQ(drawn.IndexAt(left + 1, top), 1);
    EXPECT_EQ(drawn.IndexAt(left + 5, top + 11), 2);
    EXPECT_EQ(drawn.IndexAt(left + 4, top + 11), 1);
    EXPECT_EQ(drawn.IndexAt(left - 1, top), 0);      // the tile's neighbours are untouched
    EXPECT_EQ(drawn.IndexAt(left, top + 12), 0);

    const CdgScreen& combined = decoder.ScreenAfter(3);
    EXPECT_EQ(combined.IndexAt(left, top), 2 ^ 8);
    EXPECT_EQ(combined.IndexAt(left + 1, top), 1 ^ 8);
    EXPECT_EQ(combined.IndexAt(left + 2, top), 1 ^ 4);
    EXPECT_EQ(combined.IndexAt(left + 5, top + 11), 2 ^ 4);

    const CdgScreen before = combined;
    EXPECT_EQ(decoder.ScreenAfter(5), before);
}

TEST(CdgScrolls, MoveTheScreenByATileAndFillOrWrapWhatIsUncovered) {
    // A marker tile of colour 9 at row 5, column 10 (pixels 60..65 x 60..71); three corner
    // tiles show where the wrapped edges go: 4 top left, 6 top right, 5 bottom left.
    const struct {
        bool copy;
        int horizontal, vertical;
        int markerX, markerY;  // where the marker's top-left pixel is afterwards
        int probeX, probeY, probeColour;
        const char* why;
    } cases[] = {
        {false, 2, 0, 54, 60, 294, 0, 7, "left: the right column takes the fill colour"},
        {true, 2, 0, 54, 60, 294, 0, 4, "left: the left column comes back on the right"},
        {false, 1, 0, 66, 60, 0, 0, 7, "right: the left column takes the fill colour"},
        {true, 1, 0, 66, 60, 0, 0, 6, "right: the right column comes back on the left"},
        {false, 0, 2, 60, 48, 0, 204, 7, "up: the bottom row takes the fill colour"},
        {true, 0, 2, 60, 48, 0, 204, 4, "up: the top row comes back at the bottom"},
        {false, 0, 1, 60, 72, 0, 0, 7, "down: the top row takes the fill colour"},
        {true, 0, 1, 60, 72, 0, 0, 5, "down: the bottom row comes back at the top"},
        {true, 2, 2, 54, 48, 294, 204, 4, "left and up: the top-left corner goes bottom right"},
        {false, 0, 0, 60, 60, 150, 100, 0, "no move: nothing changes"},
    };
    for (const auto& c : cases) {
        CdgWriter writer;
        writer.MemoryPreset(0).Block(5, 10, 9).Block(0, 0, 4).Block(0, 49, 6).Block(17, 0, 5);
        writer.Scroll(c.copy, 7, c.horizontal, 0, c.vertical, 0);
        CdgStream stream = StreamOf(writer);
        CdgDecoder decoder(stream);
        const CdgScreen& screen = decoder.ScreenAfter(stream.PacketCount());
        EXPECT_EQ(screen.IndexAt(c.markerX, c.markerY), 9) << c.why;
        EXPECT_EQ(screen.IndexAt(c.markerX + 5, c.markerY + 11), 9) << c.why;
        EXPECT_NE(screen.IndexAt(c.markerX - 1, c.markerY), 9) << c.why;
        EXPECT_NE(screen.IndexAt(c.markerX, c.markerY + 12), 9) << c.why;
        for (int dy = 0; dy < 12; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                EXPECT_EQ(screen.IndexAt(c.probeX + dx, c.probeY + dy), c.probeColour)
                    << c.why << " at +" << dx << ",+" << dy;
    }
}

TEST(CdgScrolls, FineOffsetsMoveThePictureInsideTheBorderOnly) {
    CdgWriter writer;
    writer.MemoryPreset(0).BorderPreset(2).Block(5, 10, 9);
    writer.Scroll(false, 0, 0, 3, 0, 5);  // no move, offsets 3 and 5
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);
    const CdgScreen& screen = decoder.ScreenAfter(stream.PacketCount());
    EXPECT_EQ(screen.offsetX, 3);
    EXPECT_EQ(screen.offsetY, 5);
    EXPECT_EQ(screen.memory[60 * kCdgWidth + 60], 9);  // the memory itself stays put
    EXPECT_EQ(screen.IndexAt(57, 55), 9);              // the picture moves up and left
    EXPECT_EQ(screen.IndexAt(56, 55), 0);
    EXPECT_EQ(screen.IndexAt(62, 66), 9);
    EXPECT_EQ(screen.IndexAt(63, 66), 0);
    EXPECT_EQ(screen.IndexAt(0, 0), 2);        // the border does not move
    // The offsets bring into view what is drawn under the border: that is how a smooth
    // scroll shows the next row of tiles before the coarse scroll moves it in.
    EXPECT_EQ(screen.IndexAt(293, 203), 2);
    EXPECT_EQ(screen.IndexAt(288, 198), 0);  // memory (291, 203), the last inside pixel
    std::array<std::uint8_t, kCdgWidth * kCdgHeight> shown{};
    screen.ShownIndices(shown);
    for (int y = 0; y < kCdgHeight; y += 7)
        for (int x = 0; x < kCdgWidth; ++x)
            ASSERT_EQ(shown[static_cast<std::size_t>(y * kCdgWidth + x)], screen.IndexAt(x, y))
                << x << "," << y;
}

TEST(CdgPackets, OnlyGraphicsPacketsDrawWhateverTheirTopBits) {
    CdgWriter writer;
    writer.MemoryPreset(0);
    const CdgWriter::Data one{0, 1, 0, 0, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                              0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    const CdgWriter::Data two{0, 2, 0, 1, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                              0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    const CdgWriter::Data three{0, 3, 0, 2, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    writer.Raw(0x08, 6, one);    // another mode's packet: ignored
    writer.Raw(0xC9, 0xC6, two); // graphics with the P and Q bits set: drawn
    writer.Raw(0x09, 0x07, three); // an instruction this screen does not know: ignored
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);
    const CdgScreen& screen = decoder.ScreenAfter(stream.PacketCount());
    EXPECT_EQ(screen.IndexAt(0, 0), 0);
    EXPECT_EQ(screen.IndexAt(6, 0), 2);
    EXPECT_EQ(screen.IndexAt(12, 0), 0);
}

TEST(CdgTiming, APacketShowsFromTheMillisecondItStarts) {
    const struct {
        std::int64_t ms;
        std::size_t packets;
    } cases[] = {
        {-5, 0}, {0, 1}, {3, 1}, {4, 2}, {999, 300}, {1000, 301}, {240000, 72001},
    };
    for (const auto& c : cases) EXPECT_EQ(CdgPacketsAt(c.ms), c.packets) << c.ms;

    CdgWriter writer;
    writer.MemoryPreset(1).AtMs(1000).Block(3, 3, 9).AtMs(2000).Transparent(1);
    CdgStream stream = StreamOf(writer);
    EXPECT_EQ(stream.PacketCount(), 601u);
    EXPECT_EQ(stream.DurationMs(), 2004);
    CdgDecoder decoder(stream);
    EXPECT_EQ(decoder.ScreenAt(999).IndexAt(18, 36), 1);
    EXPECT_EQ(decoder.ScreenAt(1000).IndexAt(18, 36), 9);
    EXPECT_EQ(decoder.ScreenAt(1999).transparent, -1);
    EXPECT_EQ(decoder.ScreenAt(2000).transparent, 1);
    // Past the end the last screen stays.
    EXPECT_EQ(decoder.ScreenAt(60000).IndexAt(18, 36), 9);
    EXPECT_EQ(decoder.Applied(), stream.PacketCount());
}

// A song of `seconds` with every instruction: a clear with its usual run of presets every few
// seconds, new colours now and then, tiles, XOR highlights and scrolls in between.
CdgWriter BusySong(int seconds, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    CdgWriter writer;
    const std::size_t end = static_cast<std::size_t>(seconds) * kCdgPacketsPerSecond;
    while (writer.count() < end) {
        const int what = pick(100);
        if (what < 2) {
            const int colour = pick(16);
            for (int repeat = 0; repeat < 16; ++repeat) writer.MemoryPreset(colour, repeat);
        } else if (what < 4) {
            std::array<std::uint16_t, 8> rgb{};
            for (auto& c : rgb) c = static_cast<std::uint16_t>(pick(0x1000));
            writer.Colours(pick(2) == 1, rgb);
        } else if (what < 6) {
            writer.Scroll(pick(2) == 1, pick(16), pick(3), pick(6), pick(3), pick(12));
        } else if (what < 7) {
            writer.BorderPreset(pick(16));
        } else if (what < 8) {
            writer.Transparent(pick(16));
        } else if (what < 60) {
            std::array<std::uint8_t, 12> bits{};
            for (auto& b : bits) b = static_cast<std::uint8_t>(pick(64));
            writer.Tile(pick(18), pick(50), pick(16), pick(16), bits, pick(3) == 0);
        } else {
            writer.Empty(static_cast<std::size_t>(1 + pick(4)));
        }
    }
    return writer;
}

TEST(CdgSeeking, AnyOrderOfTimesGivesTheScreenOfAStraightRun) {
    CdgWriter writer = BusySong(40, 7);
    CdgStream stream = StreamOf(writer);
    std::vector<std::int64_t> times;
    for (std::int64_t ms = 0; ms <= stream.DurationMs() + 500; ms += 1237) times.push_back(ms);
    times.push_back(0);
    std::vector<std::int64_t> shuffled = times;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    // Backward and forward by small steps around one place too.
    for (std::int64_t ms : {20000, 19990, 20010, 19000, 25000, 3, 0, 39000, 38999})
        shuffled.push_back(ms);

    CdgDecoder decoder(stream);
    for (std::int64_t ms : shuffled) {
        const CdgScreen expected = StraightRun(stream, CdgPacketsAt(ms));
        ASSERT_EQ(decoder.ScreenAt(ms), expected) << "at " << ms << " ms";
        EXPECT_EQ(decoder.Applied(), std::min(CdgPacketsAt(ms), stream.PacketCount()));
    }
}

TEST(CdgSeeking, TheVersionGrowsWhenTheScreenMayHaveChangedOnly) {
    CdgWriter writer;
    writer.MemoryPreset(1).AtMs(1000).Block(1, 1, 2).AtMs(5000).Block(2, 2, 3);
    CdgStream stream = StreamOf(writer);
    CdgDecoder decoder(stream);
    decoder.ScreenAt(500);
    const std::uint64_t first = decoder.Version();
    decoder.ScreenAt(900);  // only empty packets since
    EXPECT_EQ(decoder.Version(), first);
    decoder.ScreenAt(1000);
    EXPECT_GT(decoder.Version(), first);
    const std::uint64_t second = decoder.Version();
    decoder.ScreenAt(400);  // back: the screen is made again
    EXPECT_GT(decoder.Version(), second);
}

}  // namespace
}  // namespace trovela
