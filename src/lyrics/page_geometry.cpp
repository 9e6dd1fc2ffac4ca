/*
 * Turns percentage options into pixel positions for the karaoke page, the margins first and then
 * the trigger lines that hang between them.
 */
#include "lyrics/page_geometry.h"

#include <algorithm>

namespace trovela {

void TPageGeometry::PlaceTriggers(const TKaraOptions& options) {
    // With Top 50, Bottom 450 and a TriggerTop option of 25, the line lands at 50 + 25 * 400 / 100
    // = 150.
    TriggerTop = Top + options.TriggerTop * (Bottom - Top) / 100;
    TriggerBottom = Top + options.TriggerBottom * (Bottom - Top) / 100;
}

TPageGeometry ComputePageGeometry(const TKaraOptions& options, int paintWidth, int paintHeight,
                                  int windowWidth, int lineHeight, int panelHeight) {
    TPageGeometry g;
    g.PaintWidth = paintWidth;
    g.PaintHeight = paintHeight;
    g.WindowWidth = windowWidth;
    g.Top = paintHeight * options.MargeTop / 100;
    g.Bottom = paintHeight * options.MargeBottom / 100;
    g.Left = windowWidth * options.MargeLeft / 100;
    g.Right = windowWidth * options.MargeRight / 100;
    // Reads Top and Bottom, so it has to come after them.
    g.PlaceTriggers(options);
    g.LineHeight = std::max(1, lineHeight);
    g.ChordTop = options.ControlTop ? panelHeight + 1 : 1;
    return g;
}

}  // namespace trovela
