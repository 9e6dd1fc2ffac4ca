#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <string_view>
#include <vector>

#include "lyrics/lyric_timeline.h"
#include "lyrics/text_measure.h"

namespace trovela {

// The colour a TLyricColor stands for (opaque).
QColor ToQColor(TLyricColor rgb);

// The Qt fonts behind the lyric fonts of a song, kept while they are in use, and the text
// measure of the page model in those fonts.
//
// Threads: UI thread only (fonts and their metrics belong to the GUI thread).
class TLyricFonts : public TTextMeasure {
  public:
    struct TEntry {
        TLyricFont Key;
        QFont Font;
        QFontMetrics Metrics;
        int Shadow;  // shadow offset: the size in points / 10

        explicit TEntry(const TLyricFont& key);
    };

    // The font a TLyricFont stands for.
    static QFont ToQFont(const TLyricFont& font);

    // The entry of `font`. A handful of faces live at once; a song that brings more than 16
    // empties the set, so a reference is only good until the next call.
    const TEntry& For(const TLyricFont& font);

    int TextWidth(std::string_view text, const TLyricFont& font) override;
    int TextHeight(const TLyricFont& font) override;

  private:
    std::vector<std::unique_ptr<TEntry>> FEntries;
};

}  // namespace trovela
