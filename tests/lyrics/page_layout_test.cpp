// The karaoke page laid out without a display: lines between the margins, words kept whole,
// over-wide syllables, the second voice, the title page and the chord row, measured with
// fixed character widths.
#include "lyrics/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lyrics/fixed_text_measure.h"

namespace trovela {
namespace {

using test::TFixedTextMeasure;

class PageLayoutTest : public testing::Test {
  protected:
    // Lines of syllables, each line starting with a line break, laid out as the first page.
    void Load(const std::vector<std::vector<std::string>>& lines) {
        timeline.ClearLyrics();
        layout.Clear();
        std::int32_t tick = 100;
        for (const auto& line : lines) {
            timeline.AddLineBreak();
            for (const auto& syllable : line) {
                const int i = timeline.AddTimedSyllable(syllable, tick);
                timeline.SetSyllableEnd(i, tick + 100);
                tick += 100;
            }
        }
        timeline.ResetLyricPosition(page.Top);
        layout.Reset();
        LayOut();
    }

    // Lays out the page from PageStart and returns what each element became, by index.
    std::vector<TPlacedElement> LayOut() {
        std::vector<TPlacedElement> placed(static_cast<std::size_t>(timeline.Count()));
        if (!layout.BeginPage(page, options.SmoothScroll)) return placed;
        for (int i = timeline.PageStart; i < timeline.Count(); ++i) {
            placed[static_cast<std::size_t>(i)] = layout.LayOutElement(i);
            if (layout.PageFull()) break;
        }
        return placed;
    }

    const IChain& Element(int i) const { return timeline.Chain[static_cast<std::size_t>(i)]; }
    int Right(int i) { return Element(i).X + layout.TextWidth(i); }

    TLyricTimeline timeline;
    TKaraOptions options;
    TFixedTextMeasure measure;
    TPageLayout layout{timeline, measure};
    TPageGeometry page = test::DefaultPage(options);  // text from x 80 to 720, lines of 24
};

TEST_F(PageLayoutTest, SyllablesFollowEachOtherAndLineBreaksStartNewLines) {
    Load({{"Au ", "clair"}, {"de ", "la ", "lune"}});
    EXPECT_EQ(Element(1).X, 80);
    EXPECT_EQ(Element(1).Y, 60);
    EXPECT_EQ(Element(2).X, 110);  // "Au " is three characters wide
    EXPECT_EQ(Element(4).X, 80);
    EXPECT_EQ(Element(4).Y, 84);
    EXPECT_EQ(Element(6).X, 140);
    EXPECT_EQ(Element(6).Y, 84);
}

TEST_F(PageLayoutTest, AWordThatDoesNotFitMovesToTheNextLineWhole) {
    struct TCase {
        const char* name;
        int shortWords;  // "ab " words before the word (30 pixels each)
        std::vector<std::string> word;
        int x, y;  // where the word's first syllable goes
    };
    const TCase cases[] = {
        // At x 680 "Su" alone would fit (700) but "Supercali" does not (770).
        {"wraps whole", 20, {"Su", "per", "ca", "li"}, 80, 84},
        // At x 380 the word fits on the line.
        {"fits", 10, {"Su", "per", "ca", "li"}, 380, 60},
        // Only ten syllables are measured: the first ten of fourteen fit at x 620 (720), so
        // the word starts on the line although eleven (730) would not.
        {"ten measured", 18, std::vector<std::string>(14, "x"), 620, 60},
    };
    for (const auto& c : cases) {
        std::vector<std::string> line(static_cast<std::size_t>(c.shortWords), "ab ");
        line.insert(line.end(), c.word.begin(), c.word.end());
        Load({line});
        const int first = 1 + c.shortWords;
        EXPECT_EQ(Element(first).X, c.x) << c.name;
        EXPECT_EQ(Element(first).Y, c.y) << c.name;
        EXPECT_EQ(Element(first - 1).Y, 60) << c.name;
        if (c.word.size() == 4) {
            for (int i = first; i < first + 4; ++i)
                EXPECT_EQ(Element(i).Y, c.y) << c.name << " " << i;
            for (int i = 1; i < timeline.Count(); ++i)
                EXPECT_LE(Right(i), page.Right) << c.name << " " << i;
        }
    }
}

TEST_F(PageLayoutTest, ASyllableWiderThanTheLineStandsAloneOnItsLine) {
    const std::string wide(70, 'W');  // 700 pixels on a line of 640
    // After other text on the line, and as the first syllable of a line.
    for (const auto& line :
         {std::vector<std::string>{"a ", wide, " b"}, std::vector<std::string>{wide, " b"}}) {
        Load({line});
        const int w = timeline.Count() - 2;
        EXPECT_EQ(Element(w).X, page.Left) << line.size();
        EXPECT_EQ(Element(w).Y, w > 1 ? 84 : 60) << line.size();
        // The line ends after it.
        EXPECT_EQ(Element(w + 1).X, page.Left) << line.size();
        EXPECT_EQ(Element(w + 1).Y, Element(w).Y + 24) << line.size();
    }
}

TEST_F(PageLayoutTest, ElementsTakePostActiveColourOnceSungAndTheActiveOneIsDrawnApart) {
    Load({{"a ", "b ", "c ", "d"}});
    timeline.NextSyllable = 4;
    timeline.ActiveSyllable = 3;
    const auto placed = LayOut();
    for (int i : {1, 2, 3}) EXPECT_EQ(placed[static_cast<std::size_t>(i)].Color, kLyricLime) << i;
    EXPECT_EQ(placed[4].Color, kLyricYellow);
    EXPECT_TRUE(placed[2].Drawn);
    EXPECT_FALSE(placed[3].Drawn);  // the active syllable is drawn with its wipe
    EXPECT_TRUE(placed[3].Placed);
    EXPECT_TRUE(placed[4].Drawn);
}

TEST_F(PageLayoutTest, ThePageEndsBelowTheBottomMargin) {
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back({std::string(1, 'w').append(std::to_string(i))});
    Load(lines);
    // Every line is a line break and a syllable; line k lies at 60 + 24 k and the bottom
    // margin is at 540 (line 20).
    for (int i = 1; i < timeline.Count(); ++i) timeline.Chain[static_cast<std::size_t>(i)].Y = -1;
    const auto placed = LayOut();
    auto syllable = [](int line) { return 2 * line + 1; };
    EXPECT_TRUE(placed[static_cast<std::size_t>(syllable(19))].Drawn);
    // On the bottom margin and below it: placed but not drawn.
    EXPECT_FALSE(placed[static_cast<std::size_t>(syllable(20))].Drawn);
    EXPECT_EQ(Element(syllable(22)).Y, 540 + 2 * 24);
    // More than two lines below the bottom margin nothing is measured or moved.
    EXPECT_FALSE(placed[static_cast<std::size_t>(syllable(23))].Placed);
    EXPECT_EQ(Element(syllable(23)).Y, -1);
    EXPECT_EQ(Element(syllable(30)).Y, -1);
}

TEST_F(PageLayoutTest, ThePageStartsAtTheTopMarginOrWhereTheSmoothScrollLeftIt) {
    struct TCase {
        const char* name;
        bool smooth;
        int pageStartY;
        int offset;
        int firstY;
    };
    const TCase cases[] = {
        // Page turns: the first line is always at the top margin.
        {"turned", false, 37, 0, 60},
        // Smooth scroll: the first line lies where the last layout left it, moved by the
        // scroll offset of this step.
        {"sliding", true, 37, -3, 34},
        {"at rest", true, 60, 0, 60},
    };
    for (const auto& c : cases) {
        Load({{"la", "la"}, {"li"}});
        options.SmoothScroll = c.smooth;
        timeline.Chain[0].Y = c.pageStartY;
        timeline.ScrollOffset = c.offset;
        LayOut();
        EXPECT_EQ(layout.FirstLineY(), c.firstY) << c.name;
        EXPECT_EQ(Element(1).Y, c.firstY) << c.name;
        EXPECT_EQ(Element(3).Y, c.firstY + 24) << c.name;
    }
}

TEST_F(PageLayoutTest, BracketsSplitSyllablesIntoTheSecondVoiceAcrossSyllables) {
    Load({{"la ", "[ooh ", "aah] ", "la"}, {"x[y]z"}});
    const auto placed = LayOut();
    // Outside the brackets the whole text is drawn in its own colour.
    EXPECT_TRUE(placed[1].Runs.empty());
    // "[ooh " opens the second voice; it stays on into the next syllable up to the ']'.
    ASSERT_EQ(placed[2].Runs.size(), 1u);
    EXPECT_EQ(placed[2].Runs[0].Color, kLyricCyan);
    EXPECT_EQ(placed[2].Runs[0].Length, 5u);
    ASSERT_EQ(placed[3].Runs.size(), 2u);
    EXPECT_EQ(placed[3].Runs[0].Length, 4u);  // "aah]", bracket included
    EXPECT_EQ(placed[3].Runs[0].Color, kLyricCyan);
    EXPECT_EQ(placed[3].Runs[1].Offset, 4u);
    EXPECT_EQ(placed[3].Runs[1].X, placed[3].X + 40);
    EXPECT_EQ(placed[3].Runs[1].Color, kLyricYellow);
    EXPECT_TRUE(placed[4].Runs.empty());
    EXPECT_EQ(placed[4].Color, kLyricYellow);
    // Inside one syllable: "x" and "z" normal, "[y]" second voice between them.
    ASSERT_EQ(placed[6].Runs.size(), 3u);
    const TTextRun expected[] = {
        {0, 1, 80, kLyricYellow}, {1, 3, 90, kLyricCyan}, {4, 1, 120, kLyricYellow}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(placed[6].Runs[k].Offset, expected[k].Offset) << k;
        EXPECT_EQ(placed[6].Runs[k].Length, expected[k].Length) << k;
        EXPECT_EQ(placed[6].Runs[k].X, expected[k].X) << k;
        EXPECT_EQ(placed[6].Runs[k].Color, expected[k].Color) << k;
    }
}

TEST_F(PageLayoutTest, ASecondVoiceOpenedOnAnEarlierPageKeepsItsColour) {
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back({std::string(1, 'w').append(std::to_string(i))});
    lines[3][0] = "[open";
    lines[20][0] = "close]";
    options.SmoothScroll = false;  // the page starts at the top margin
    Load(lines);
    timeline.PageStart = 10;  // the line break before line 5, inside the bracket
    const auto placed = LayOut();
    ASSERT_EQ(placed[11].Runs.size(), 1u);
    EXPECT_EQ(placed[11].Runs[0].Color, kLyricCyan);
    // After the ']' the text is back to normal.
    EXPECT_TRUE(placed[43].Runs.empty());
}

TEST_F(PageLayoutTest, WithoutTheWindowsCharacterSetTextIsReadAsDosText) {
    Load({{"caf\xE9"}});
    EXPECT_EQ(layout.DisplayText(1), "caf\xC3\xA9");  // Windows e-acute
    timeline.WindowsCharset = false;
    EXPECT_EQ(layout.DisplayText(1), "caf\xC3\x9A");  // DOS U-acute
    // Text already in UTF-8 is taken as it is.
    EXPECT_EQ(LyricDisplayText("caf\xC3\xA9", false), "caf\xC3\xA9");
}

TEST_F(PageLayoutTest, AChangedTextIsMeasuredAgain) {
    Load({{"abc"}});
    EXPECT_EQ(layout.TextWidth(1), 30);
    timeline.Chain[1].Text = "abcdef";
    EXPECT_EQ(layout.TextWidth(1), 60);
}

TEST_F(PageLayoutTest, TheTitlePageShowsFiveCentredLinesOneAndAFifthLinesApart) {
    timeline.TitleLines = {"Au clair de la lune", "Traditional", "III", "a", ""};
    const auto lines = layout.LayOutTitlePage(page, 800);
    const int step = 29;  // 1.2 x 24, rounded
    for (int k = 0; k < 5; ++k) {
        const auto& line = lines[static_cast<std::size_t>(k)];
        EXPECT_EQ(line.Y, 60 + k * step) << k;
        EXPECT_EQ(line.X, (800 - measure.TextWidth(line.Text, timeline.Font)) / 2) << k;
        EXPECT_EQ(line.Color, timeline.UserColors.Normal) << k;
    }
    EXPECT_EQ(lines[0].X, 305);
}

TEST_F(PageLayoutTest, TheChordRowShowsFiveEntriesFromTheCurrentChord) {
    timeline.Chords = {"Am", "G", "C"};
    struct TCase {
        int position;
        std::vector<std::string> texts;
    };
    const TCase cases[] = {
        // Before the first chord marker a blank entry leads.
        {-1, {"   ", "Am ", "G ", "C ", " "}},
        {0, {"Am ", "G ", "C ", " ", " "}},
        // Past the end of the list the entries are empty.
        {2, {"C ", " ", " ", " ", " "}},
    };
    for (const auto& c : cases) {
        timeline.ChordPosition = c.position;
        const auto row = layout.LayOutChordRow(page);
        int x = page.Left;
        for (int k = 0; k < 5; ++k) {
            const auto& entry = row[static_cast<std::size_t>(k)];
            EXPECT_EQ(entry.Text, c.texts[static_cast<std::size_t>(k)]) << c.position << " " << k;
            EXPECT_EQ(entry.X, x) << c.position << " " << k;
            EXPECT_EQ(entry.Y, page.ChordTop);
            EXPECT_EQ(entry.Color, k == 0 ? kLyricRed : kLyricYellow) << k;
            x += 10 * static_cast<int>(entry.Text.size()) + 30;  // three spaces apart
        }
    }
}

}  // namespace
}  // namespace trovela
