#pragma once

#include <cstdint>

#include "lyrics/lyric_timeline.h"
#include "lyrics/page_geometry.h"

namespace trovela {

// What the display does after a syllable ended.
enum class TPageMove {
    None,    // the next syllable is still above the trigger bottom
    Scroll,  // smooth scroll: ScrollTarget is set, the page slides one step per tick
    Turn,    // the page turned at once (PageStart moved); it is to be laid out again
};

// The reading position moving through the page: syllables become active and sung, and the
// page turns or slides up once the next syllable reaches the trigger bottom. Works on the
// timeline's NextSyllable, ActiveSyllable, PageStart, ScrollTarget and ScrollOffset and on
// the elements' positions as the last layout left them (page_layout.h); after a page move
// the caller lays the page out again, which moves the elements by ScrollOffset.
//
// Threads: UI thread only. Marker messages of the sequencer reach it as posted events.
class TPageScroll {
  public:
    TPageScroll(TLyricTimeline& timeline, const TPageGeometry& geometry);

    // A syllable-on marker: the next element with text becomes active and NextSyllable moves
    // one past it (never past the last element). Returns the active index, -1 when there is
    // none. The caller has finished a syllable still active before.
    int ActivateNext();
    // A syllable-off marker (after the active syllable was drawn as sung): nothing is active
    // any more, NextSyllable skips empty elements, and the page moves when the next
    // syllable's line reaches the trigger bottom.
    TPageMove FinishActive(bool smoothScroll);
    // Without smooth scroll: PageStart advances by whole lines until the line of the next
    // syllable is the line nearest the trigger top.
    void TurnPage();
    // One step of the smooth scroll towards ScrollTarget. A target line below the bottom
    // margin jumps there first; otherwise the page moves up one pixel per whole line between
    // the next syllable and the trigger top, plus one per 40 pixels of line height. Lines
    // that left the top are dropped from the page; the scroll ends when the target line
    // reaches the trigger top. Returns true when the page must be laid out again.
    bool Step();
    // The window was resized: the page keeps its place relative to the top margin.
    void FollowTopMargin(int oldTop);

  private:
    int ElementY(int index) const;

    TLyricTimeline& FTimeline;
    const TPageGeometry& FGeometry;
};

// How far the colour wipe of `syllable` has gone at song time `now`: the share of the time
// between its start and its end, in percent from 2 to 100. A syllable whose end is not set
// yet shows 2 %; one that ends where it starts wipes in one step.
int WipePercent(const IChain& syllable, std::int32_t now);

}  // namespace trovela
