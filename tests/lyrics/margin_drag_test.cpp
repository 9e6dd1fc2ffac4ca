// Hovering and dragging the karaoke page's margins and trigger lines, without a display.
#include "lyrics/margin_drag.h"

#include <gtest/gtest.h>

#include "lyrics/fixed_text_measure.h"

namespace trovela {
namespace {

// The pixel position of `line` in `page`.
int PositionOf(TGuideLine line, const TPageGeometry& page) {
    switch (line) {
        case TGuideLine::Top:
            return page.Top;
        case TGuideLine::Bottom:
            return page.Bottom;
        case TGuideLine::Left:
            return page.Left;
        case TGuideLine::Right:
            return page.Right;
        case TGuideLine::TriggerTop:
            return page.TriggerTop;
        case TGuideLine::TriggerBottom:
            return page.TriggerBottom;
        case TGuideLine::None:
            break;
    }
    return -1;
}

TEST(MarginDragTest, DraggedGuideLinesStayWithinTheirLimits) {
    // An 800 x 600 page: margins 60, 540, 80, 720; trigger lines 204 and 396; font size 18.
    struct TCase {
        const char* name;
        TGuideLine line;
        int x, y;  // where the line is dropped
        int expected;
    };
    const TCase cases[] = {
        // The top margin stays at least 5 pixels down.
        {"top up", TGuideLine::Top, 300, 2, 5},
        // Past the bottom margin it stops 5 pixels above it.
        {"top down", TGuideLine::Top, 300, 560, 535},
        // The bottom margin stays 6 pixels above the bottom of the page.
        {"bottom", TGuideLine::Bottom, 300, 599, 594},
        // Past the right margin the left one stops 5 pixels before it.
        {"left", TGuideLine::Left, 770, 300, 715},
        // Left of the page the left margin goes to 10.
        {"left outside", TGuideLine::Left, -3, 300, 10},
        // Beyond the page the right margin goes 10 pixels inside it.
        {"right", TGuideLine::Right, 900, 300, 790},
        // The trigger top stays a font size and 10 pixels above the trigger bottom.
        {"trigger top down", TGuideLine::TriggerTop, 300, 396, 396 - 18 - 10},
        // Above the top margin it goes 5 pixels under it.
        {"trigger top up", TGuideLine::TriggerTop, 300, 30, 65},
        // The trigger bottom stays 5 pixels above the bottom margin...
        {"trigger bottom down", TGuideLine::TriggerBottom, 300, 570, 535},
        // ... and 10 pixels under the top margin.
        {"trigger bottom up", TGuideLine::TriggerBottom, 300, 40, 70},
    };
    for (const auto& c : cases) {
        TKaraOptions options;
        const bool margin = c.line == TGuideLine::Top || c.line == TGuideLine::Bottom ||
                            c.line == TGuideLine::Left || c.line == TGuideLine::Right;
        options.ShowMargins = margin;
        options.ShowTriggers = !margin;
        TPageGeometry page = test::DefaultPage(options);
        const bool vertical = c.line == TGuideLine::Left || c.line == TGuideLine::Right;
        const int at = PositionOf(c.line, page);
        const int grabX = vertical ? at : 300;
        const int grabY = vertical ? 300 : at;

        TMarginDrag drag;
        EXPECT_TRUE(drag.Move(grabX, grabY, false, page, options, 18)) << c.name;
        ASSERT_EQ(drag.Hovered(), c.line) << c.name;
        drag.Press(true);
        EXPECT_EQ(drag.Dragged(), c.line) << c.name;
        EXPECT_TRUE(drag.Move(c.x, c.y, true, page, options, 18)) << c.name;
        EXPECT_TRUE(drag.Release(true)) << c.name;
        EXPECT_EQ(drag.Dragged(), TGuideLine::None) << c.name;
        EXPECT_EQ(PositionOf(c.line, page), c.expected) << c.name;
    }
}

TEST(MarginDragTest, AMovedLineStoresItsPercentageAndTheTriggersFollowTheMargins) {
    TKaraOptions options;
    options.ShowMargins = true;
    options.ShowTriggers = true;
    TPageGeometry page = test::DefaultPage(options);
    TMarginDrag::DragLineTo(TGuideLine::Top, 300, 120, page, options, 18);
    EXPECT_EQ(options.MargeTop, 20);  // 120 of 600
    EXPECT_EQ(options.ImgMargeTop, 20);
    EXPECT_EQ(page.TriggerTop, 120 + 30 * (540 - 120) / 100);
    EXPECT_EQ(page.TriggerBottom, 120 + 70 * (540 - 120) / 100);

    TMarginDrag::DragLineTo(TGuideLine::Right, 600, 300, page, options, 18);
    EXPECT_EQ(options.MargeRight, 75);  // of the window's width
    // Trigger lines are percentages of the space between the margins.
    TMarginDrag::DragLineTo(TGuideLine::TriggerBottom, 300, 456, page, options, 18);
    EXPECT_EQ(options.TriggerBottom, (456 - 120) * 100 / (540 - 120));
    EXPECT_EQ(options.TriggerTop, 30);  // untouched
    // The percentages give the same lines when the geometry is computed again.
    const TPageGeometry again = test::DefaultPage(options);
    EXPECT_EQ(again.Top, 120);
    EXPECT_EQ(again.Right, 600);
    EXPECT_EQ(again.TriggerBottom, 456);
}

TEST(MarginDragTest, OnlyShownLinesAreTakenAndOnlyByTheLeftButton) {
    TKaraOptions options;
    TPageGeometry page = test::DefaultPage(options);
    TMarginDrag drag;
    // Nothing shown: the mouse on a margin hovers nothing and nothing is redrawn.
    EXPECT_FALSE(drag.Move(300, page.Top, false, page, options, 18));
    EXPECT_EQ(drag.Hovered(), TGuideLine::None);

    options.ShowTriggers = true;
    EXPECT_EQ(TMarginDrag::LineAt(300, page.Top, page, options), TGuideLine::None);
    EXPECT_TRUE(drag.Move(300, page.TriggerTop, false, page, options, 18));
    EXPECT_EQ(drag.Hovered(), TGuideLine::TriggerTop);
    drag.Press(false);  // the right button
    EXPECT_EQ(drag.Dragged(), TGuideLine::None);
    EXPECT_FALSE(drag.Release(false));
    // Leaving the line redraws it once, undotted; moving on elsewhere does not.
    EXPECT_TRUE(drag.Move(300, page.TriggerTop + 3, false, page, options, 18));
    EXPECT_FALSE(drag.Move(300, page.TriggerTop + 4, false, page, options, 18));
    // A held button over no line still redraws (a drag that lost its line).
    EXPECT_TRUE(drag.Move(300, page.TriggerTop + 5, true, page, options, 18));
    EXPECT_FALSE(drag.Release(true));
}

}  // namespace
}  // namespace trovela
