#pragma once

#include <string_view>

#include "lyrics/lyric_timeline.h"

namespace trovela {

// How the page model learns the size of a text. The karaoke window answers with the metrics
// of its fonts; tests answer with fixed widths, so layout rules are checked without a
// display. Texts are UTF-8, already in the character set they are drawn in.
//
// Threads: UI thread only, like the page model that asks.
class TTextMeasure {
  public:
    virtual ~TTextMeasure() = default;

    // Advance width of `text` in pixels.
    virtual int TextWidth(std::string_view text, const TLyricFont& font) = 0;
    // Height in pixels of one line of text in `font`.
    virtual int TextHeight(const TLyricFont& font) = 0;
};

// Fonts that measure and draw the same text the same way: everything but the colour.
inline bool SameFace(const TLyricFont& a, const TLyricFont& b) {
    return a.Height == b.Height && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Name == b.Name;
}

}  // namespace trovela
