/*
 * Lets the mouse pick up and move the page's margin and trigger lines. Move looks for a line under
 * the mouse or, during a drag, has DragLineTo limit the new place and store it as a percentage.
 * Press takes the line the last Move found, so a Move has to come before it, and Release lets the
 * line go.
 */
#include "lyrics/margin_drag.h"

#include <algorithm>

#include "lyrics/media_background.h"

namespace trovela {

TGuideLine TMarginDrag::LineAt(int x, int y, const TPageGeometry& g, const TKaraOptions& options) {
    // Where lines coincide the first one tested wins, so a shown margin is taken before a trigger
    // line.
    if (options.ShowMargins) {
        if (y == g.Top) return TGuideLine::Top;
        if (y == g.Bottom) return TGuideLine::Bottom;
        if (x == g.Left) return TGuideLine::Left;
        if (x == g.Right) return TGuideLine::Right;
    }
    if (options.ShowTriggers) {
        if (y == g.TriggerTop) return TGuideLine::TriggerTop;
        if (y == g.TriggerBottom) return TGuideLine::TriggerBottom;
    }
    return TGuideLine::None;
}

void TMarginDrag::DragLineTo(TGuideLine line, int x, int y, TPageGeometry& g, TKaraOptions& options,
                             int fontSize) {
    // At least 1, because these sizes are divisors below.
    const int paintH = std::max(1, g.PaintHeight);
    const int paintW = std::max(1, g.PaintWidth);
    const int winW = std::max(1, g.WindowWidth);
    switch (line) {
        case TGuideLine::Top: {
            int v = std::max(5, y);
            // With Bottom 400 and a paint height of 500, y 450 gives 395 and 79 percent; y 400 is
            // still accepted as it is.
            if (v > g.Bottom) v = g.Bottom - 5;
            g.Top = v;
            options.MargeTop = v * 100 / paintH;
            if (int* share = MediaShare(options, options.MediaMode)) *share = options.MargeTop;
            break;
        }
        case TGuideLine::Bottom:
            g.Bottom = std::min(y, paintH - 6);
            options.MargeBottom = g.Bottom * 100 / paintH;
            break;
        case TGuideLine::Left: {
            int v = x < 0 ? 10 : x;
            if (v > g.Right) v = g.Right - 5;
            g.Left = v;
            options.MargeLeft = v * 100 / winW;
            break;
        }
        case TGuideLine::Right:
            // The limit uses the paint width but the percentage the window width: with 800 and
            // 1000, x 900 becomes 790 and 79 percent.
            g.Right = x > paintW ? paintW - 10 : x;
            options.MargeRight = g.Right * 100 / winW;
            break;
        case TGuideLine::TriggerTop: {
            int v = std::min(y, g.TriggerBottom - fontSize - 10);
            // Applied last, so staying below the top margin outranks the distance to the lower
            // trigger.
            if (v <= g.Top) v = g.Top + 5;
            g.TriggerTop = v;
            // Trigger percentages are shares of the space between the margins: Top 50, Bottom 450
            // and v 150 give 25. When the margins meet, the old percentage stays.
            if (g.Bottom > g.Top) options.TriggerTop = (v - g.Top) * 100 / (g.Bottom - g.Top);
            return;
        }
        case TGuideLine::TriggerBottom: {
            // The lower limit wins when the margins are less than 15 pixels apart.
            const int v = std::min(std::max(y, g.Top + 10), g.Bottom - 5);
            g.TriggerBottom = v;
            if (g.Bottom > g.Top) options.TriggerBottom = (v - g.Top) * 100 / (g.Bottom - g.Top);
            return;
        }
        case TGuideLine::None:
            return;
    }
    g.PlaceTriggers(options);
}

bool TMarginDrag::Move(int x, int y, bool leftHeld, TPageGeometry& geometry, TKaraOptions& options,
                       int fontSize) {
    // FHovered is not updated during a drag, so the line stays hovered even when the mouse runs
    // past its limit. The old value shows when a hover has just ended, which needs one more
    // redraw.
    const TGuideLine before = FHovered;
    if (leftHeld && FDragged != TGuideLine::None)
        DragLineTo(FDragged, x, y, geometry, options, fontSize);
    else
        FHovered = LineAt(x, y, geometry, options);
    return FHovered != TGuideLine::None || leftHeld || FHovered != before;
}

void TMarginDrag::Press(bool left) {
    if (left && FHovered != TGuideLine::None) FDragged = FHovered;
}

bool TMarginDrag::Release(bool left) {
    if (!left || FDragged == TGuideLine::None) return false;
    FDragged = TGuideLine::None;
    return true;
}

}  // namespace trovela
