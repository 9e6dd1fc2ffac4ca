// The reading position moving through the karaoke page without a display: syllables sung
// one after another, page turns, the smooth scroll, and the colour wipe's progress.
#include "lyrics/page_scroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lyrics/fixed_text_measure.h"
#include "lyrics/page_layout.h"

namespace trovela {
namespace {

class PageScrollTest : public testing::Test {
  protected:
    // Lines of a word and " sung", each starting with a line break (three elements a line).
    void LoadManyLines(int count) {
        timeline.ClearLyrics();
        layout.Clear();
        std::int32_t tick = 100;
        for (int i = 0; i < count; ++i) {
            timeline.AddLineBreak();
            for (const std::string& s : {"line" + std::to_string(i), std::string(" sung")}) {
                timeline.SetSyllableEnd(timeline.AddTimedSyllable(s, tick), tick + 100);
                tick += 100;
            }
        }
        timeline.ResetLyricPosition(page.Top);
        layout.Reset();
        LayOut();
    }

    void UseLineHeight(int h) {
        timeline.Font.Height = -h;
        page = test::DefaultPage(options, h);
    }
    void LayOut() { layout.LayOutPage(page, options.SmoothScroll); }

    // The syllable-on and syllable-off markers of one syllable, with the layout the window
    // does when the page moves. Returns the move.
    TPageMove Sing() {
        scroll.ActivateNext();
        const TPageMove move = scroll.FinishActive(options.SmoothScroll);
        if (move == TPageMove::Turn) LayOut();
        if (move == TPageMove::Scroll) Step();
        return move;
    }
    // One smooth scroll step, laid out when the page moved.
    bool Step() {
        if (!scroll.Step()) return false;
        LayOut();
        return true;
    }

    int Y(int i) const { return timeline.Chain[static_cast<std::size_t>(i)].Y; }

    TLyricTimeline timeline;
    TKaraOptions options;
    test::TFixedTextMeasure measure;
    TPageGeometry page = test::DefaultPage(options);  // top 60, triggers 204 and 396
    TPageLayout layout{timeline, measure};
    TPageScroll scroll{timeline, page};
};

TEST_F(PageScrollTest, SyllableMarkersActivateTheSyllablesWithTextInTurn) {
    timeline.AddLineBreak();
    timeline.AddTimedSyllable("a", 100);
    timeline.AddLineBreak();
    timeline.AddTimedSyllable("b", 200);
    timeline.AddLineBreak();
    timeline.ResetLyricPosition(page.Top);
    EXPECT_EQ(scroll.ActivateNext(), 1);  // the line break before it is passed over
    EXPECT_EQ(timeline.ActiveSyllable, 1);
    EXPECT_EQ(timeline.NextSyllable, 2);
    EXPECT_EQ(scroll.FinishActive(false), TPageMove::None);
    EXPECT_EQ(timeline.ActiveSyllable, -1);
    EXPECT_EQ(timeline.NextSyllable, 3);  // ends on the next element with text
    EXPECT_EQ(scroll.ActivateNext(), 3);
    scroll.FinishActive(false);
    // Only a line break is left: nothing more becomes active, and the reading position
    // stays on the last element.
    EXPECT_EQ(scroll.ActivateNext(), -1);
    EXPECT_EQ(timeline.ActiveSyllable, -1);
    EXPECT_EQ(timeline.NextSyllable, 4);

    timeline.ClearLyrics();
    EXPECT_EQ(scroll.ActivateNext(), -1);
    EXPECT_EQ(scroll.FinishActive(true), TPageMove::None);
}

TEST_F(PageScrollTest, APageTurnPutsTheLineOfTheNextSyllableAtTheTriggerTop) {
    options.SmoothScroll = false;
    LoadManyLines(30);
    int turns = 0;
    while (turns < 3 && timeline.NextSyllable < timeline.LastIndex()) {
        scroll.ActivateNext();
        const int pageStart = timeline.PageStart;
        const TPageMove move = scroll.FinishActive(false);
        // The page turns once the line of the next syllable reaches the trigger bottom.
        const bool reached = Y(timeline.NextSyllable) + 24 >= page.TriggerBottom;
        ASSERT_EQ(move == TPageMove::Turn, reached) << timeline.NextSyllable;
        if (move != TPageMove::Turn) continue;
        LayOut();
        ++turns;
        EXPECT_GT(timeline.PageStart, pageStart);
        EXPECT_EQ(timeline.ScrollTarget, 0);
        const int y = Y(timeline.NextSyllable);
        EXPECT_LE(y, page.TriggerTop);
        EXPECT_GT(y, page.TriggerTop - 24);
        // The top line of the new page sits at the top margin.
        EXPECT_EQ(Y(timeline.PageStart), page.Top);
    }
    EXPECT_EQ(turns, 3);
}

TEST_F(PageScrollTest, SmoothScrollSlidesTheNextLineUpToTheTriggerTop) {
    // Lines under 40 pixels stop when less than a line away; taller ones reach the line.
    for (int h : {24, 40}) {
        UseLineHeight(h);
        LoadManyLines(30);
        // Sing until the page starts to move.
        while (timeline.ScrollTarget == 0 && timeline.NextSyllable < timeline.LastIndex()) Sing();
        ASSERT_NE(timeline.ScrollTarget, 0) << h;
        const int target = timeline.ScrollTarget;
        int lastY = Y(target);
        int steps = 0;
        while (timeline.ScrollTarget != 0 && steps < 2000) {
            Step();
            ++steps;
            EXPECT_LE(Y(target), lastY) << h;  // the page only moves up
            lastY = Y(target);
        }
        EXPECT_GT(steps, 1) << h;  // a slide, not a jump
        EXPECT_EQ(timeline.ScrollTarget, 0) << h;
        EXPECT_EQ(timeline.ScrollOffset, 0) << h;
        EXPECT_GT(lastY, page.TriggerTop - h) << h;
        if (h >= 40)
            EXPECT_LE(lastY, page.TriggerTop) << h;
        else
            EXPECT_LT(lastY, page.TriggerTop + h) << h;
    }
}

TEST_F(PageScrollTest, AScrollStepMovesByTheLinesBetweenTheNextSyllableAndTheTriggerTop) {
    struct TCase {
        const char* name;
        int h;
        int line;  // the line of the next syllable and of the scroll target
        int offset;
    };
    const TCase cases[] = {
        // One pixel per whole line of distance: 96 pixels are 4 lines of 20 or of 24.
        {"20-pixel lines", 20, 12, -4},
        {"24-pixel lines", 24, 10, -4},
        // A 40-pixel line adds one pixel: 96 pixels are 2 whole lines, plus 1.
        {"40-pixel lines", 40, 6, -3},
        // 60 pixels: 96 pixels are 1 whole line, plus 1.
        {"60-pixel lines", 60, 4, -2},
        // A target line below the bottom margin (540) jumps there at once: 660 to 516.
        {"below the bottom", 24, 25, 540 - 24 - 660},
    };
    for (const auto& c : cases) {
        UseLineHeight(c.h);
        LoadManyLines(30);
        // Line k lies at 60 + k h (the positions a layout of the first page gives).
        for (int i = 0; i < timeline.Count(); ++i)
            timeline.Chain[static_cast<std::size_t>(i)].Y = page.Top + (i / 3) * c.h;
        timeline.NextSyllable = 3 * c.line + 1;
        timeline.ScrollTarget = timeline.NextSyllable;
        EXPECT_TRUE(scroll.Step()) << c.name;
        EXPECT_EQ(timeline.ScrollOffset, c.offset) << c.name;
        EXPECT_EQ(timeline.PageStart, 0) << c.name;
        EXPECT_NE(timeline.ScrollTarget, 0) << c.name;
    }
}

TEST_F(PageScrollTest, LinesThatLeftTheTopAreDroppedFromThePage) {
    LoadManyLines(30);
    // The page slid three lines up: line k lies at 60 + 24 (k - 3).
    for (int i = 0; i < timeline.Count(); ++i)
        timeline.Chain[static_cast<std::size_t>(i)].Y = page.Top + 24 * (i / 3 - 3);
    timeline.NextSyllable = 3 * 20 + 1;
    timeline.ScrollTarget = timeline.NextSyllable;
    ASSERT_TRUE(scroll.Step());
    // Lines more than a line above the top margin (above 36) go: line 2 at 36 stays.
    EXPECT_EQ(timeline.PageStart, 3 * 2);
}

TEST_F(PageScrollTest, ATargetLineBelowTheBottomMarginFirstJumpsToTheBottomMargin) {
    options.TriggerBottom = 100;  // the page moves only at the bottom margin
    // Lines of 25 at 60 + 25 k: line 19 (535) reaches the bottom margin (540) and its lower
    // part lies below it.
    UseLineHeight(25);
    LoadManyLines(30);
    while (timeline.ScrollTarget == 0 && timeline.NextSyllable < timeline.LastIndex()) Sing();
    const int target = timeline.ScrollTarget;
    ASSERT_NE(target, 0);
    EXPECT_EQ(Y(target), page.Bottom - 25);
    Step();
    EXPECT_LT(Y(target), page.Bottom - 25);
}

TEST_F(PageScrollTest, AResizeKeepsThePagePlacedRelativeToTheTopMargin) {
    LoadManyLines(3);
    timeline.Chain[0].Y = 70;  // ten pixels below the old top margin of 60
    page.Top = 100;
    scroll.FollowTopMargin(60);
    EXPECT_EQ(Y(0), 110);
}

TEST(WipePercentTest, TheWipeFollowsTheTimeBetweenTheSyllablesStartAndEnd) {
    struct TCase {
        const char* name;
        std::int32_t start, end, now;
        int percent;
    };
    const TCase cases[] = {
        {"quarter", 100, 199, 125, 25},
        {"half", 100, 199, 150, 50},
        // Before its start a syllable shows a sliver, after its end it is all coloured.
        {"before the start", 100, 199, 90, 2},
        {"after the end", 100, 199, 260, 100},
        // An end equal to the start divides by one: one step.
        {"no length", 100, 100, 101, 100},
        // An end not set yet (0) shows the sliver.
        {"no end", 100, 0, 150, 2},
    };
    for (const auto& c : cases) {
        IChain syllable;
        syllable.StartTime = c.start;
        syllable.EndTime = c.end;
        EXPECT_EQ(WipePercent(syllable, c.now), c.percent) << c.name;
    }
}

}  // namespace
}  // namespace trovela
