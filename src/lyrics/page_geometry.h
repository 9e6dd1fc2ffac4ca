#pragma once

#include "lyrics/karaoke_options.h"

namespace trovela {

// The karaoke page in pixels: the paint box, the four margins the text stays within, the two
// trigger lines that decide when the page moves, and the line height of the lyric font.
// Recomputed from the percentages of TKaraOptions on every resize; dragging a guide line
// (margin_drag.h) moves one line and its percentage.
//
// Threads: UI thread only.
struct TPageGeometry {
    int PaintWidth = 0;  // the paint box the page is drawn in
    int PaintHeight = 0;
    int WindowWidth = 0;  // the left and right margins are percentages of the window's width

    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
    int TriggerTop = 0;
    int TriggerBottom = 0;

    int LineHeight = 1;
    int ChordTop = 1;  // top of the chord row, below a control panel placed at the top

    // Puts the trigger lines at their percentages between the top and bottom margins, so
    // that they follow a margin that moved.
    void PlaceTriggers(const TKaraOptions& options);
};

// The geometry of a paint box of paintWidth x paintHeight pixels in a window windowWidth
// wide, for a lyric font whose lines are lineHeight high (at least 1 is kept), with a
// control panel panelHeight high. All divisions are integer divisions.
TPageGeometry ComputePageGeometry(const TKaraOptions& options, int paintWidth, int paintHeight,
                                  int windowWidth, int lineHeight, int panelHeight);

}  // namespace trovela
