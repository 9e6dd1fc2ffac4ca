// The synchro bar's blocks and scale, without a display.
#include "lyrics/synchro_bar.h"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(SynchroBarTest, SyllablesAreBlocksAtTheirStartAroundTheNowMark) {
    struct TCase {
        const char* name;
        TLyricSongKind kind;
        std::int32_t delay;
        std::int32_t clock;
        std::vector<TSynchroBlock> blocks;
    };
    // An 800-pixel bar: the now mark at 100. Syllables at 400 and 800.
    const TCase cases[] = {
        // MIDI at 4 ticks per pixel: at tick 600 "a" (100 + 100 - 150) is sung, "b" to come.
        {"midi", TLyricSongKind::Midi, 0, 600, {{50, true}, {150, false}}},
        // The lyrics run MidiDelay ticks behind the sequencer.
        {"midi with delay", TLyricSongKind::Midi, 200, 800, {{50, true}, {150, false}}},
        // A block exactly on the now mark counts as sung.
        {"on the mark", TLyricSongKind::Midi, 0, 400, {{100, true}, {200, false}}},
        // MP3 at 30 ms per pixel, whatever the MIDI delay: at 600 ms (20 pixels) "a" is at
        // 13 + 100 - 20 and "b" at 26 + 100 - 20.
        {"mp3", TLyricSongKind::Mp3, 200, 600, {{93, true}, {106, false}}},
    };
    for (const auto& c : cases) {
        TLyricTimeline timeline;
        timeline.AddLineBreak();
        timeline.AddTimedSyllable("a", 400);
        timeline.AddTimedSyllable("b", 800);
        timeline.MidiDelay = c.delay;
        TSynchroBar bar;
        const auto& blocks = bar.Place(timeline, c.kind, c.clock, 800);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_EQ(blocks[k].Left, c.blocks[k].Left) << c.name << " " << k;
            EXPECT_EQ(blocks[k].Sung, c.blocks[k].Sung) << c.name << " " << k;
        }
    }
}

TEST(SynchroBarTest, OnlyBlocksOnTheBarFromThePageStartOnAreShown) {
    TLyricTimeline timeline;
    for (int i = 0; i < 100; ++i) timeline.AddTimedSyllable("x", 400 * i);
    timeline.AddLineBreak();  // no block
    TSynchroBar bar;
    // A 400-pixel bar (now mark at 50) at tick 4240 (1060 pixels): element k is at
    // 100 k + 50 - 1060. Element 9 has slid out on the left, element 10 is partly shown,
    // and the first block past the right edge (element 15) ends the bar.
    const auto& blocks = bar.Place(timeline, TLyricSongKind::Midi, 4240, 400);
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks.front().Left, -10);
    EXPECT_TRUE(blocks.front().Sung);
    EXPECT_EQ(blocks.back().Left, 490);
    EXPECT_FALSE(blocks.back().Sung);
    // Syllables before the page start have no block.
    timeline.PageStart = 2;
    const auto& fromPage = bar.Place(timeline, TLyricSongKind::Midi, 0, 400);
    ASSERT_FALSE(fromPage.empty());
    EXPECT_EQ(fromPage.front().Left, 250);
}

TEST(SynchroBarTest, ACrowdedBarZoomsInUntilTheNextSong) {
    TLyricTimeline crowded;
    for (int i = 0; i < 300; ++i) crowded.AddTimedSyllable("x", 100 + 8 * i);
    TLyricTimeline sparse;
    sparse.AddTimedSyllable("x", 100);
    TSynchroBar bar;
    EXPECT_EQ(bar.Scale(), 4);
    // MP3 bars have their own scale and leave the MIDI one alone.
    bar.Place(crowded, TLyricSongKind::Mp3, 100, 800);
    EXPECT_EQ(bar.Scale(), 4);
    // 300 blocks on one bar.
    bar.Place(crowded, TLyricSongKind::Midi, 100, 800);
    EXPECT_EQ(bar.Scale(), 2);
    bar.Place(sparse, TLyricSongKind::Midi, 100, 800);
    EXPECT_EQ(bar.Scale(), 2);  // stays until the next song
    bar.Reset();
    EXPECT_EQ(bar.Scale(), 4);
    bar.Place(sparse, TLyricSongKind::Midi, 100, 800);
    EXPECT_EQ(bar.Scale(), 4);
}

}  // namespace
}  // namespace trovela
