#pragma once

// A text measure with fixed sizes, so that the page model's rules are checked with exact
// pixel numbers and no display: every character is 10 pixels wide and a line is as high as
// the font's pixel height (24 for the default lyric font).
#include <cstdlib>
#include <string>
#include <string_view>

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"
#include "lyrics/page_geometry.h"
#include "lyrics/text_measure.h"

namespace trovela::test {

class TFixedTextMeasure : public TTextMeasure {
  public:
    static constexpr int kCharWidth = 10;

    int TextWidth(std::string_view text, const TLyricFont& /*font*/) override {
        int characters = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++characters;  // count UTF-8 characters, not bytes
        return characters * kCharWidth;
    }
    int TextHeight(const TLyricFont& font) override {
        return font.Height != 0 ? std::abs(font.Height) : 24;
    }
};

// The page of an 800 x 600 paint box with the default options: margins at 60, 540, 80 and
// 720, trigger lines at 204 and 396.
inline TPageGeometry DefaultPage(const TKaraOptions& options, int lineHeight = 24) {
    return ComputePageGeometry(options, 800, 600, 800, lineHeight, 25);
}

}  // namespace trovela::test
