// The karaoke page's pixel lines computed from the percentage settings.
#include "lyrics/page_geometry.h"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(PageGeometryTest, MarginsAndTriggerLinesArePercentagesOfThePaintBox) {
    struct TCase {
        int paintWidth, paintHeight;
        int top, bottom, left, right, triggerTop, triggerBottom;
    };
    // The expected trigger lines fit 30% and 70% of the span between the margins, not of the whole
    // height: for 309 the margins are 30 and 278, the span 248, so 30 + 74 = 104 and 30 + 173 =
    // 203.
    const TCase cases[] = {
        {1000, 500, 50, 450, 100, 900, 170, 330},
        // Integer divisions throughout.
        {543, 309, 30, 278, 54, 488, 104, 203},
    };
    // Default settings supply the percentages, so changing a default margin or trigger line means
    // recomputing the table above.
    const TKaraOptions options;
    for (const auto& c : cases) {
        const TPageGeometry g =
            ComputePageGeometry(options, c.paintWidth, c.paintHeight, c.paintWidth, 24, 25);
        EXPECT_EQ(g.Top, c.top) << c.paintWidth;
        EXPECT_EQ(g.Bottom, c.bottom) << c.paintWidth;
        EXPECT_EQ(g.Left, c.left) << c.paintWidth;
        EXPECT_EQ(g.Right, c.right) << c.paintWidth;
        EXPECT_EQ(g.TriggerTop, c.triggerTop) << c.paintWidth;
        EXPECT_EQ(g.TriggerBottom, c.triggerBottom) << c.paintWidth;
    }
}

TEST(PageGeometryTest, TheChordRowGoesBelowAControlPanelAtTheTop) {
    TKaraOptions options;
    EXPECT_EQ(ComputePageGeometry(options, 800, 600, 800, 24, 25).ChordTop, 1);
    options.ControlTop = true;
    // One pixel below the panel: the last argument, 25, is added to the 1 expected without it.
    EXPECT_EQ(ComputePageGeometry(options, 800, 600, 800, 24, 25).ChordTop, 26);
    // A font without height still gives lines one pixel high.
    EXPECT_EQ(ComputePageGeometry(options, 800, 600, 800, 0, 25).LineHeight, 1);
}

}  // namespace
}  // namespace trovela
