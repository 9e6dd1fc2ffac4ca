#pragma once

#include "lyrics/karaoke_options.h"
#include "lyrics/page_geometry.h"

namespace trovela {

// The guide lines of the page the mouse can take: the four margins (while "Marges" shows
// them) and the two trigger lines (while "Scroll" shows them).
enum class TGuideLine { None, Top, Bottom, Left, Right, TriggerTop, TriggerBottom };

// Hovering and dragging the guide lines with the mouse. A line is hovered when the mouse is
// exactly on it, taken by a left-button press and moved while the button is held; it stays
// within its limits, and its percentage in TKaraOptions follows, so the place survives the
// next resize and is saved with the settings.
//
// Threads: UI thread only.
class TMarginDrag {
  public:
    TGuideLine Hovered() const { return FHovered; }
    TGuideLine Dragged() const { return FDragged; }

    // The mouse moved to (x, y) over the page, with the left button held or not. Returns
    // true when the page is to be redrawn: a line is hovered or dragged, the button is held,
    // or the hover just ended.
    bool Move(int x, int y, bool leftHeld, TPageGeometry& geometry, TKaraOptions& options,
              int fontSize);
    // A button went down: the left one takes the hovered line.
    void Press(bool left);
    // A button went up: returns true when it ended a drag (the backgrounds are redrawn).
    bool Release(bool left);

    // The line at (x, y), None when no shown line is there.
    static TGuideLine LineAt(int x, int y, const TPageGeometry& geometry,
                             const TKaraOptions& options);
    // Moves `line` to (x, y) within its limits: the top margin at least 5 pixels down and
    // 5 above the bottom margin once it passes it; the bottom margin at least 6 above the
    // page's bottom; the left margin at 10 when negative and 5 left of the right margin once
    // it passes it; the right margin 10 inside the page when dragged beyond it; the trigger
    // top a font size plus 10 above the trigger bottom and below the top margin (else 5
    // under it); the trigger bottom between 10 under the top margin and 5 above the bottom
    // margin. A moved margin takes the trigger lines with it; a moved top margin is also the
    // top margin of picture backgrounds.
    static void DragLineTo(TGuideLine line, int x, int y, TPageGeometry& geometry,
                           TKaraOptions& options, int fontSize);

  private:
    TGuideLine FHovered = TGuideLine::None;
    TGuideLine FDragged = TGuideLine::None;
};

}  // namespace trovela
