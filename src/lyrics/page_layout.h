#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "lyrics/lyric_timeline.h"
#include "lyrics/page_geometry.h"
#include "lyrics/text_measure.h"

namespace trovela {

// The text of a lyric as it is drawn: the song's bytes as UTF-8, read as DOS text when the
// Windows character set is off (multi-byte UTF-8 is always taken as it is).
std::string LyricDisplayText(const std::string& bytes, bool windowsCharset);

// A piece of an element's text drawn in one colour: brackets switch to the second voice in
// the middle of a syllable.
struct TTextRun {
    std::size_t Offset = 0;  // bytes into the element's display text
    std::size_t Length = 0;
    int X = 0;  // where the piece starts on the page
    TLyricColor Color = 0;
};

// Where one element of the page went and how it is to be drawn.
struct TPlacedElement {
    int Index = -1;
    // False when the element lies more than two lines below the bottom margin: it was not
    // measured and keeps its old position.
    bool Placed = false;
    int X = 0;
    int Y = 0;
    // Drawn with the page: above the bottom margin and not the active syllable, which is
    // drawn on its own with its wipe.
    bool Drawn = false;
    // Post-active before NextSyllable, else the colour of the element's font.
    TLyricColor Color = 0;
    // Empty when the whole text is drawn in Color; otherwise the pieces in their colours.
    std::vector<TTextRun> Runs;
};

// A line of text placed on the page (title lines, chord row entries).
struct TPlacedText {
    std::string Text;  // UTF-8, as drawn
    int X = 0;
    int Y = 0;
    TLyricColor Color = 0;
};

// Lays out the lyric timeline into lines between the margins, from PageStart down to three
// lines below the bottom margin, and stores each element's X and Y in the timeline. A word
// (syllables joined without spaces, at most ten measured) moves to the next line whole; a
// syllable wider than the line stands alone on its line. Text between '[' and ']' is the
// second voice, a state carried from one syllable to the next.
//
// A page is laid out element by element (BeginPage, then LayOutElement until PageFull) so
// that the window draws each element as it is placed; LayOutPage does a whole page at once.
//
// Threads: UI thread only.
class TPageLayout {
  public:
    static constexpr int kChordEntries = 5;

    TPageLayout(TLyricTimeline& timeline, TTextMeasure& measure);

    // The text of element `index` as drawn and its width in the element's font. Both are
    // kept until the element's text, font, the character set or the song's encoding changes.
    const std::string& DisplayText(int index);
    int TextWidth(int index);
    // Forgets the kept texts (a new song).
    void Clear();
    // Back to the start of a song: no line begun, no second voice open.
    void Reset();

    // Starts a page: the cursor goes to the left margin of the first line, which is the top
    // margin plus ScrollOffset (with smooth scroll, PageStart's own Y plus ScrollOffset).
    // Returns false when there is nothing to lay out (no elements, PageStart outside).
    bool BeginPage(const TPageGeometry& geometry, bool smoothScroll);
    // The y of the page's first line, as BeginPage placed it.
    int FirstLineY() const { return FFirstY; }
    // Places element `index`, the next one after those already placed on this page.
    TPlacedElement LayOutElement(int index);
    // The cursor is three lines below the bottom margin: the rest of the song is not laid out.
    bool PageFull() const;
    // Lays out a whole page without drawing it.
    void LayOutPage(const TPageGeometry& geometry, bool smoothScroll);

    // The title page: the title lines, each centred across a page `pageWidth` wide, the first
    // at the top margin and each 1.2 lines below the one before, in the user's normal colour.
    std::array<TPlacedText, TLyricTimeline::kTitleLines> LayOutTitlePage(
        const TPageGeometry& geometry, int pageWidth);
    // The chord row: five entries of the chord list from ChordPosition on, the first in the
    // user's active colour, each followed by a space and three spaces' width apart.
    std::array<TPlacedText, kChordEntries> LayOutChordRow(const TPageGeometry& geometry);
    // Height of the chord row's band: one line of the lyric font.
    int ChordRowHeight();

  private:
    enum class TLineState { Empty, HasText, OverWide };
    struct TElementText {
        bool Valid = false;
        bool Charset = true;
        std::string Encoding;
        std::string Source;
        TLyricFont Font;
        std::string Display;
        int Width = 0;
    };

    TElementText& TextOf(int index);
    void StartNewLine();
    int WordWidth(int index);
    // Splits the text of element `index` at the second voice's brackets.
    void SplitVoices(int index, TPlacedElement& placed);
    bool SecondVoiceBefore(int index) const;

    TLyricTimeline& FTimeline;
    TTextMeasure& FMeasure;
    std::vector<TElementText> FTexts;

    // The page being laid out.
    TPageGeometry FGeometry;
    int FX = 0;
    int FY = 0;
    int FFirstY = 0;
    TLineState FLineState = TLineState::Empty;
    bool FSecondVoice = false;
};

}  // namespace trovela
