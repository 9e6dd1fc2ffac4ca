/*
 * Moves the reading position through the timeline and decides when and how far the page moves.
 * ActivateNext and FinishActive alternate with the syllable markers; FinishActive either turns the
 * page at once or sets ScrollTarget, which Step then works off call by call. The decisions use the
 * Y values of the last layout, so a layout has to follow each move before the next decision.
 */
#include "lyrics/page_scroll.h"

#include <algorithm>

namespace trovela {

TPageScroll::TPageScroll(TLyricTimeline& timeline, const TPageGeometry& geometry)
    : FTimeline(timeline), FGeometry(geometry) {}

int TPageScroll::ElementY(int index) const {
    if (index < 0 || index >= FTimeline.Count()) return 0;
    return FTimeline.Chain[static_cast<std::size_t>(index)].Y;
}

int TPageScroll::ActivateNext() {
    if (FTimeline.Empty()) return -1;
    const int found = FTimeline.SkipEmpty(FTimeline.NextSyllable);
    // An empty element here means there is no text to activate; ActiveSyllable and NextSyllable
    // stay as they were.
    if (FTimeline.Chain[static_cast<std::size_t>(found)].Text.empty()) return -1;
    FTimeline.ActiveSyllable = found;
    if (found < FTimeline.LastIndex()) FTimeline.NextSyllable = found + 1;
    return found;
}

TPageMove TPageScroll::FinishActive(bool smoothScroll) {
    FTimeline.ActiveSyllable = -1;
    if (FTimeline.Empty()) return TPageMove::None;
    FTimeline.NextSyllable = FTimeline.SkipEmpty(FTimeline.NextSyllable);
    // Compares the bottom edge of the line: at Y 380 with height 20 and TriggerBottom 400 the page
    // already moves.
    if (ElementY(FTimeline.NextSyllable) + FGeometry.LineHeight < FGeometry.TriggerBottom)
        return TPageMove::None;
    if (smoothScroll) {
        FTimeline.ScrollTarget = FTimeline.NextSyllable;
        return TPageMove::Scroll;
    }
    TurnPage();
    return TPageMove::Turn;
}

void TPageScroll::TurnPage() {
    if (FTimeline.Empty()) return;
    const int next = FTimeline.NextSyllable;
    const int last = FTimeline.LastIndex();
    // Positions are not updated while lines are dropped, so the limit goes down by one line height
    // per dropped line instead. With TriggerTop 100, height 20 and the next syllable at 180, four
    // lines go.
    int a = FGeometry.TriggerTop;
    while (ElementY(next) > a && next != last) {
        a += FGeometry.LineHeight;
        int start = FTimeline.PageStart;
        const int lineY = ElementY(start);
        while (start < next && start < last && ElementY(start) == lineY) ++start;
        FTimeline.PageStart = start;
    }
    FTimeline.ScrollOffset = 0;
    FTimeline.ScrollTarget = 0;
}

bool TPageScroll::Step() {
    if (FTimeline.Empty() || FTimeline.ScrollTarget == 0) return false;
    const int h = FGeometry.LineHeight;
    const int target = std::min(FTimeline.ScrollTarget, FTimeline.LastIndex());
    const int a = ElementY(FTimeline.PageStart);
    const int b = ElementY(target);
    if (FGeometry.Bottom < b + h) {
        // The target line is below the bottom margin: one jump brings it there.
        FTimeline.ScrollOffset = FGeometry.Bottom - h - b;
    } else {
        // Recomputed at each step rather than added up, since the layout has already stored the
        // moved positions. A syllable 80 pixels below the trigger top with height 40 gives -2 - 1
        // = -3.
        FTimeline.ScrollOffset =
            -((ElementY(FTimeline.NextSyllable) - FGeometry.TriggerTop) / h) - h / 40;
    }
    const int oldStart = FTimeline.PageStart;
    if (FGeometry.Top - a >= h) {
        while (ElementY(FTimeline.PageStart) < FGeometry.Top - h &&
               FTimeline.PageStart != FTimeline.LastIndex() && FTimeline.PageStart < target)
            ++FTimeline.PageStart;
    }
    if (FGeometry.TriggerTop >= b || FTimeline.ScrollOffset == 0) {
        // The target line has arrived (or is closer than one step can move it).
        FTimeline.ScrollOffset = 0;
        FTimeline.ScrollTarget = 0;
    }
    return FTimeline.ScrollOffset != 0 || FTimeline.PageStart != oldStart;
}

void TPageScroll::FollowTopMargin(int oldTop) {
    if (FTimeline.Empty() || FTimeline.PageStart < 0 || FTimeline.PageStart >= FTimeline.Count())
        return;
    IChain& first = FTimeline.Chain[static_cast<std::size_t>(FTimeline.PageStart)];
    // Shifting this one Y is enough, as a smooth page start derives the rest from it. FGeometry
    // must already hold the new Top.
    first.Y = FGeometry.Top + (first.Y - oldTop);
}

int WipePercent(const IChain& syllable, std::int32_t now) {
    // The + 1 keeps a zero-length syllable from dividing by zero, and 64 bits keep the product
    // below from overflowing. Start 100, end 199 and now 150 give 50 %.
    const std::int64_t span = static_cast<std::int64_t>(syllable.EndTime) - syllable.StartTime + 1;
    if (span <= 0) return 2;
    return static_cast<int>(std::clamp<std::int64_t>(
        (static_cast<std::int64_t>(now) - syllable.StartTime) * 100 / span, 2, 100));
}

}  // namespace trovela
