/*
 * Flows the timeline's elements into lines with a cursor (FX, FY) and writes the resulting
 * positions back into the timeline, where scrolling and the next smooth page start read them.
 * BeginPage sets the cursor, the line state and the second-voice state; LayOutElement must then
 * run in index order from PageStart, because each call continues from the state the previous one
 * left. Display texts and widths come from a per-element cache that checks its own inputs on each
 * access. The title page and the chord row are placed separately and leave the cursor alone.
 */
#include "lyrics/page_layout.h"

#include "lyrics/lyric_encoding.h"
#include "platform/text_encoding.h"

namespace trovela {

std::string LyricDisplayText(const std::string& bytes, bool windowsCharset) {
    if (windowsCharset || IsMultiByteUtf8(bytes)) return SongTextToUtf8(bytes);
    std::string ansi = bytes;
    OemToAnsi(ansi);
    return SongTextToUtf8(ansi);
}

TPageLayout::TPageLayout(TLyricTimeline& timeline, TTextMeasure& measure)
    : FTimeline(timeline), FMeasure(measure) {}

// Entries match the chain by index. When elements shift, the comparison with Source below notices
// a different text and rebuilds the entry. The returned reference lasts only until the chain
// changes size and a later call resizes FTexts.
TPageLayout::TElementText& TPageLayout::TextOf(int index) {
    if (FTexts.size() != FTimeline.Chain.size()) FTexts.resize(FTimeline.Chain.size());
    TElementText& t = FTexts[static_cast<std::size_t>(index)];
    const IChain& e = FTimeline.Chain[static_cast<std::size_t>(index)];
    if (!t.Valid || t.Charset != FTimeline.WindowsCharset || t.Source != e.Text ||
        t.Encoding != FTimeline.Encoding.charset || !SameFace(t.Font, e.Font)) {
        t.Valid = true;
        t.Charset = FTimeline.WindowsCharset;
        t.Encoding = FTimeline.Encoding.charset;
        t.Source = e.Text;
        t.Font = e.Font;
        t.Display = TimelineTextToUtf8(e.Text, FTimeline);
        t.Width = FMeasure.TextWidth(t.Display, e.Font);
    }
    return t;
}

const std::string& TPageLayout::DisplayText(int index) {
    return TextOf(index).Display;
}

int TPageLayout::TextWidth(int index) {
    return TextOf(index).Width;
}

void TPageLayout::Clear() {
    FTexts.clear();
}

void TPageLayout::Reset() {
    FLineState = TLineState::Empty;
    FSecondVoice = false;
}

bool TPageLayout::BeginPage(const TPageGeometry& geometry, bool smoothScroll) {
    FGeometry = geometry;
    FX = geometry.Left;
    FY = geometry.Top + FTimeline.ScrollOffset;
    // Set before the check below, so FirstLineY has an answer even when there is nothing to lay
    // out.
    FFirstY = FY;
    if (FTimeline.Empty() || FTimeline.PageStart < 0 || FTimeline.PageStart >= FTimeline.Count())
        return false;
    // Smooth scroll starts from the Y the last layout stored, so offsets add up from layout to
    // layout: a first line at 50 with ScrollOffset -4 goes to 46, and with another -4 to 42.
    if (smoothScroll)
        FY = FTimeline.Chain[static_cast<std::size_t>(FTimeline.PageStart)].Y +
             FTimeline.ScrollOffset;
    FFirstY = FY;
    FLineState = TLineState::Empty;
    // The second voice may have opened on an earlier page.
    FSecondVoice = SecondVoiceBefore(FTimeline.PageStart);
    return true;
}

bool TPageLayout::PageFull() const {
    return FY > FGeometry.Bottom + 3 * FGeometry.LineHeight;
}

void TPageLayout::LayOutPage(const TPageGeometry& geometry, bool smoothScroll) {
    if (!BeginPage(geometry, smoothScroll)) return;
    for (int i = FTimeline.PageStart; i < FTimeline.Count(); ++i) {
        LayOutElement(i);
        if (PageFull()) break;
    }
}

void TPageLayout::StartNewLine() {
    FX = FGeometry.Left;
    FY += FGeometry.LineHeight;
    FLineState = TLineState::Empty;
}

// Measures from element i onward, so in the middle of a word it covers just the rest of it.
int TPageLayout::WordWidth(int i) {
    // The word: syllables joined without spaces, at most ten of them, moves as a whole.
    int width = TextWidth(i);
    // An element that starts a line counts alone; the syllables after it are tested at their own
    // turn.
    if (FTimeline.Chain[static_cast<std::size_t>(i)].NewLine) return width;
    for (int cur = i;;) {
        const std::string& text = FTimeline.Chain[static_cast<std::size_t>(cur)].Text;
        if (!text.empty() && text.back() == ' ') break;
        const int next = cur + 1;
        // The last element that can be added is i + 9, the tenth.
        if (next >= FTimeline.Count() || next - i > 9) break;
        const IChain& n = FTimeline.Chain[static_cast<std::size_t>(next)];
        if (n.Text.empty() || n.Text.front() == ' ' || n.NewLine) break;
        width += TextWidth(next);
        cur = next;
    }
    return width;
}

TPlacedElement TPageLayout::LayOutElement(int i) {
    TPlacedElement placed;
    placed.Index = i;
    const int h = FGeometry.LineHeight;
    // Elements far below the page are not measured.
    if (FY > FGeometry.Bottom + 2 * h) return placed;
    const auto index = static_cast<std::size_t>(i);
    // For PageStart the cursor already stands on a fresh line; obeying its NewLine would leave a
    // blank line at the top.
    if (FTimeline.Chain[index].NewLine && i != FTimeline.PageStart) StartNewLine();

    // With Right 600, the cursor at 550 and a word of 80, 630 is past the margin. A line that has
    // text is ended and the word goes to the next one. On an empty line a wrap would gain nothing,
    // so the syllable stays and the line ends after it.
    if (FX + WordWidth(i) > FGeometry.Right) {
        if (FLineState == TLineState::HasText)
            StartNewLine();
        else
            FLineState = TLineState::OverWide;
    }

    IChain& e = FTimeline.Chain[index];
    placed.Placed = true;
    placed.X = FX;
    placed.Y = FY;
    placed.Color = i < FTimeline.NextSyllable ? e.PostColor : e.Font.Color;
    placed.Drawn = FY < FGeometry.Bottom && i != FTimeline.ActiveSyllable;
    // Needs X and Color set above. It runs for elements that are not Drawn too, because a bracket
    // in one changes the voice of those that follow.
    SplitVoices(i, placed);

    e.X = FX;
    e.Y = FY;
    FX += TextWidth(i);
    // Empty elements leave the state alone, so a line holding nothing else still counts as empty
    // and is not wrapped.
    if (FLineState == TLineState::OverWide)
        StartNewLine();
    else if (!e.Text.empty())
        FLineState = TLineState::HasText;
    return placed;
}

void TPageLayout::SplitVoices(int index, TPlacedElement& placed) {
    const std::string& text = DisplayText(index);
    if (!FSecondVoice && text.find('[') == std::string::npos) return;
    // Text between '[' and ']' is the second voice, in its own colour, brackets included.
    const TLyricFont& font = FTimeline.Chain[static_cast<std::size_t>(index)].Font;
    const TLyricColor second = FTimeline.SecondVoiceColor;
    int x = placed.X;
    std::size_t pos = 0;
    // Appends one run and moves x and pos past it. A zero length adds nothing, so a bracket at the
    // very start gives no empty run.
    auto part = [&](std::size_t length, TLyricColor color) {
        if (length == 0) return;
        placed.Runs.push_back({pos, length, x, color});
        x += FMeasure.TextWidth(std::string_view(text).substr(pos, length), font);
        pos += length;
    };
    // Starting in the first voice, "la [oh] la" gives runs at offsets 0, 3 and 7 with lengths 3, 4
    // and 3, the middle one in the second colour. A '[' without its ']' leaves FSecondVoice on for
    // the next element.
    while (pos < text.size()) {
        if (!FSecondVoice) {
            const auto open = text.find('[', pos);
            if (open == std::string::npos) {
                part(text.size() - pos, placed.Color);
                return;
            }
            part(open - pos, placed.Color);
            FSecondVoice = true;
        }
        const auto close = text.find(']', pos);
        if (close == std::string::npos) {
            part(text.size() - pos, second);
            return;
        }
        part(close + 1 - pos, second);
        FSecondVoice = false;
    }
}

// Replays the brackets from the song's first element by the same rules as SplitVoices: they do not
// nest, so a second '[' or a stray ']' changes nothing.
bool TPageLayout::SecondVoiceBefore(int index) const {
    bool on = false;
    for (int i = 0; i < index && i < FTimeline.Count(); ++i)
        for (char c : FTimeline.Chain[static_cast<std::size_t>(i)].Text) {
            if (!on && c == '[')
                on = true;
            else if (on && c == ']')
                on = false;
        }
    return on;
}

std::array<TPlacedText, TLyricTimeline::kTitleLines> TPageLayout::LayOutTitlePage(
    const TPageGeometry& geometry, int pageWidth) {
    std::array<TPlacedText, TLyricTimeline::kTitleLines> lines;
    // Rounded to the nearest pixel: a line height of 18 gives 21.6, so 22.
    const int step = static_cast<int>(1.2 * geometry.LineHeight + 0.5);
    int y = geometry.Top;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        TPlacedText& line = lines[k];
        line.Text = TimelineTitleToUtf8(FTimeline.TitleLines[k], FTimeline);
        // Negative when the line is wider than the page, which then overflows evenly on both
        // sides.
        line.X = (pageWidth - FMeasure.TextWidth(line.Text, FTimeline.Font)) / 2;
        line.Y = y;
        line.Color = FTimeline.UserColors.Normal;
        y += step;
    }
    return lines;
}

int TPageLayout::ChordRowHeight() {
    return FMeasure.TextHeight(FTimeline.Font);
}

std::array<TPlacedText, TPageLayout::kChordEntries> TPageLayout::LayOutChordRow(
    const TPageGeometry& geometry) {
    std::array<TPlacedText, kChordEntries> entries;
    const int gap = FMeasure.TextWidth("   ", FTimeline.Font);
    int x = geometry.Left;
    for (int k = 0; k < kChordEntries; ++k) {
        // Positions outside the list give just a space, so the row keeps its full number of
        // entries at the end of the song. With ChordPosition -1 the blank entry takes the active
        // colour and Chords[0] comes second.
        const int index = FTimeline.ChordPosition + k;
        std::string entry;
        // Before the first chord the row starts with a blank entry.
        if (index == -1)
            entry = "  ";
        else if (index >= 0 && index < static_cast<int>(FTimeline.Chords.size()))
            entry = FTimeline.Chords[static_cast<std::size_t>(index)];
        entry += ' ';
        TPlacedText& placed = entries[static_cast<std::size_t>(k)];
        placed.Text = TimelineChordToUtf8(entry, FTimeline);
        placed.X = x;
        placed.Y = geometry.ChordTop;
        placed.Color = k == 0 ? FTimeline.UserColors.Active : FTimeline.UserColors.Normal;
        x += FMeasure.TextWidth(placed.Text, FTimeline.Font) + gap;
    }
    return entries;
}

}  // namespace trovela
