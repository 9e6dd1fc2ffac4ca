// The karaoke window driven directly and rendered off screen: what a singer would see, in
// pixels of the window's screen image.
#include "lyrics/ui/karaoke_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QSpinBox>
#include <memory>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "lyrics/ui/delay_dialog.h"
#include "midi/midi_data.h"

namespace trovela {
namespace {

constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kCyan = 0xFF00FFFF;

// Pixels of exactly `color` inside `rect`.
int CountColor(const QImage& image, const QRect& rect, QRgb color) {
    const QRect r = rect & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) == color) ++n;
    return n;
}

// Leftmost and rightmost column holding `color` inside `rect`; {-1, -1} when none.
std::pair<int, int> ColumnsOf(const QImage& image, const QRect& rect, QRgb color) {
    const QRect r = rect & image.rect();
    int first = -1, last = -1;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (image.pixel(x, y) == color) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Pixels inside `rect` that are black or nearly (the edge of a shadow is blended).
int CountDark(const QImage& image, const QRect& rect) {
    const QRect r = rect & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 48 && qGreen(p) < 48 && qBlue(p) < 48) ++n;
        }
    return n;
}

// Pixels inside `rect` that differ from the plain background.
int CountNotBackground(const QImage& image, const QRect& rect) {
    const QRect r = rect & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != kNavy) ++n;
    return n;
}

class KaraTest : public testing::Test {
  protected:
    void SetUp() override {
        kara = std::make_unique<TKara>();
        auto& o = kara->Options();
        o.Gradient = false;  // a plain navy page, so every text pixel stands out
        o.Shadow = false;
        o.SynchroVisible = true;
        o.Pin = false;
        kara->ApplyOptions();
        kara->resize(800, 617);  // a paint box of 800 x 600 under the synchro bar
        kara->show();
        kara->SetSongKind(TKara::TSongKind::Midi);
        kara->SetSongClock([this] { return clock; });
        kara->SetTitlePage(false);
    }

    // Lines of syllables; each line starts with a line break. Syllables are 100 ticks apart.
    void Load(const std::vector<std::vector<std::string>>& lines) {
        kara->ClearLyrics();
        std::int32_t tick = 100;
        for (const auto& line : lines) {
            kara->AddLineBreak();
            for (const auto& syllable : line) {
                const int i = kara->AddTimedSyllable(syllable, tick);
                kara->SetSyllableEnd(i, tick + 100);
                tick += 100;
            }
        }
        kara->ResetLyricPosition();
        kara->RefreshLyrics();
    }

    // Many lines of two words each.
    void LoadManyLines(int count) {
        std::vector<std::vector<std::string>> lines;
        for (int i = 0; i < count; ++i) lines.push_back({"line" + std::to_string(i), " sung"});
        Load(lines);
    }

    const IChain& Element(int i) const {
        return kara->Timeline().Chain[static_cast<std::size_t>(i)];
    }
    QRect Box(int i) {
        const IChain& e = Element(i);
        return QRect(e.X, e.Y, kara->TextWidth(i), kara->LineHeight());
    }
    const QImage& Screen() const { return kara->ScreenImage(); }

    std::unique_ptr<TKara> kara;
    std::int32_t clock = 0;
};

TEST_F(KaraTest, ASyllableIsNormalBeforeActiveWhileSungAndPostActiveAfter) {
    kara->Options().Smooth = false;
    Load({{"Hello", " world"}});
    const QRect box = Box(1);
    EXPECT_GT(CountColor(Screen(), box, kYellow), 20);
    EXPECT_EQ(CountColor(Screen(), box, kRed), 0);

    kara->OnKaraSynchro(0x60);
    EXPECT_EQ(kara->Timeline().ActiveSyllable, 1);
    EXPECT_GT(CountColor(Screen(), box, kRed), 20);
    EXPECT_EQ(CountColor(Screen(), box, kYellow), 0);

    kara->OnKaraSynchro(0x61);
    EXPECT_EQ(kara->Timeline().ActiveSyllable, -1);
    EXPECT_GT(CountColor(Screen(), box, kLime), 20);
    EXPECT_EQ(CountColor(Screen(), box, kRed), 0);
    EXPECT_EQ(CountColor(Screen(), box, kYellow), 0);
    // The next syllable is still waiting.
    EXPECT_GT(CountColor(Screen(), Box(2), kYellow), 20);
}

TEST_F(KaraTest, TheSmoothWipeColoursThePartOfTheSyllableThatTimeHasReached) {
    struct TCase {
        const char* name;
        std::int32_t delay;
        std::int32_t clock;  // start of "WWWWWWWW" is 100, its end 200
        int percent;
    };
    const TCase cases[] = {
        // A quarter of the way through.
        {"quarter", 0, 125, 25},
        // Half way: about half the width.
        {"half", 0, 150, 50},
        // The clock runs MidiDelay ticks ahead of the lyrics.
        {"half with delay", 40, 190, 50},
        // Past the end the whole syllable is coloured.
        {"after the end", 0, 260, 100},
    };
    for (const auto& c : cases) {
        kara->SetMidiDelay(c.delay);
        Load({{"WWWWWWWW", " next"}});
        kara->SetPlaying(true);
        clock = 100 + c.delay;
        kara->OnKaraSynchro(0x60);
        clock = c.clock;
        kara->Timer1Timer();
        kara->SetPlaying(false);
        const QRect box = Box(1);
        const int edge = box.left() + box.width() * c.percent / 100;
        const auto red = ColumnsOf(Screen(), box, kRed);
        ASSERT_GE(red.first, 0) << c.name;
        EXPECT_NEAR(red.second, edge, 4) << c.name;
        const auto yellow = ColumnsOf(Screen(), box, kYellow);
        if (c.percent < 100)
            EXPECT_GE(yellow.first, edge - 4) << c.name;
        else
            EXPECT_EQ(yellow.first, -1) << c.name;
    }
}

TEST_F(KaraTest, ASyllableWhoseEndEqualsItsStartWipesInOneStep) {
    Load({{"WWWW"}});
    kara->SetSyllableEnd(1, 100);
    kara->SetPlaying(true);
    clock = 100;
    kara->OnKaraSynchro(0x60);
    const QRect box = Box(1);
    EXPECT_LT(CountColor(Screen(), box, kRed), CountColor(Screen(), box, kYellow));
    clock = 101;
    kara->Timer1Timer();
    kara->SetPlaying(false);
    EXPECT_EQ(CountColor(Screen(), box, kYellow), 0);
    EXPECT_GT(CountColor(Screen(), box, kRed), 20);
}

TEST_F(KaraTest, TheShadowAndTheTextBoxAreDrawnUnderTheText) {
    struct TCase {
        const char* name;
        bool shadow, box;
        bool black;  // shadow pixels at the text's right and lower edges
        bool green;  // box colour pixels inside the text's box
    };
    const TCase cases[] = {
        {"plain", false, false, false, false},
        {"shadow", true, false, true, false},
        {"box", false, true, false, true},
        {"shadow on a box", true, true, true, true},
    };
    for (const auto& c : cases) {
        kara->Options().Shadow = c.shadow;
        kara->Options().TextBox = c.box;
        kara->Options().TextBoxColor = 0x008000;
        Load({{"Hello"}});
        const QRect box = Box(1);
        EXPECT_EQ(CountDark(Screen(), box.adjusted(0, 0, 2, 2)) > 10, c.black) << c.name;
        EXPECT_EQ(CountColor(Screen(), box, 0xFF008000) > box.width() * box.height() / 4, c.green)
            << c.name;
        EXPECT_GT(CountColor(Screen(), box, kYellow), 20) << c.name;
    }
}

TEST_F(KaraTest, WithoutTheWindowsCharacterSetTextIsReadAsDosTextWhenDrawn) {
    Load({{"caf\xE9"}});
    EXPECT_EQ(kara->DisplayText(1), QString::fromUtf8("caf\xC3\xA9"));  // Windows e-acute
    kara->Timeline().WindowsCharset = false;
    EXPECT_EQ(kara->DisplayText(1), QString::fromUtf8("caf\xC3\x9A"));  // DOS U-acute
}

TEST_F(KaraTest, NothingIsDrawnOutsideTheTopAndBottomMargins) {
    for (bool smooth : {true, false}) {
        kara->Options().SmoothScroll = smooth;
        kara->Options().ChordRow = false;
        LoadManyLines(40);
        const int w = Screen().width();
        const int top = kara->TopMargin();
        const int bottom = kara->BottomMargin();
        auto outside = [&] {
            return CountNotBackground(Screen(), QRect(0, 0, w, top)) +
                   CountNotBackground(Screen(), QRect(0, bottom + 1, w, Screen().height()));
        };
        EXPECT_GT(CountNotBackground(Screen(), QRect(0, top, w, bottom - top)), 0);
        EXPECT_EQ(outside(), 0) << "first page, smooth " << smooth;
        // Sing through several page moves, looking after every step of the scroll.
        kara->SetPlaying(true);
        for (int s = 0; s < 40; ++s) {
            kara->OnKaraSynchro(0x60);
            kara->OnKaraSynchro(0x61);
            for (int t = 0; t < 5; ++t) kara->Timer1Timer();
            ASSERT_EQ(outside(), 0) << "after syllable " << s << ", smooth " << smooth;
        }
        kara->SetPlaying(false);
        EXPECT_GT(kara->Timeline().PageStart, 0);
    }
}

TEST_F(KaraTest, APageTurnPutsTheLineOfTheNextSyllableAtTheTriggerTop) {
    kara->Options().SmoothScroll = false;
    LoadManyLines(30);
    const int h = kara->LineHeight();
    int turns = 0;
    while (turns < 3 && kara->Timeline().NextSyllable < kara->Timeline().LastIndex()) {
        const int pageStart = kara->Timeline().PageStart;
        kara->OnKaraSynchro(0x60);
        kara->OnKaraSynchro(0x61);
        if (kara->Timeline().PageStart == pageStart) continue;
        ++turns;
        const int next = kara->Timeline().NextSyllable;
        const int y = Element(next).Y;
        EXPECT_LE(y, kara->TriggerTopLine());
        EXPECT_GT(y, kara->TriggerTopLine() - h);
        // The top line of the new page sits at the top margin, and the next syllable is
        // drawn where its line now is.
        EXPECT_EQ(Element(kara->Timeline().PageStart).Y, kara->TopMargin());
        EXPECT_GT(CountColor(Screen(), Box(next), kYellow), 20);
    }
    EXPECT_EQ(turns, 3);
}

TEST_F(KaraTest, SmoothScrollSlidesTheNextLineUpToTheTriggerTop) {
    // Lines under 40 pixels stop when less than a line away; taller ones reach the line.
    for (int fontHeight : {-24, -40}) {
        kara->Timeline().UserColors.Normal = kLyricYellow;
        kara->Timeline().Font.Height = fontHeight;
        kara->ApplyOptions();
        LoadManyLines(30);
        const int h = kara->LineHeight();
        kara->SetPlaying(true);
        // Sing until the page starts to move.
        while (kara->Timeline().ScrollTarget == 0 &&
               kara->Timeline().NextSyllable < kara->Timeline().LastIndex()) {
            kara->OnKaraSynchro(0x60);
            kara->OnKaraSynchro(0x61);
        }
        ASSERT_NE(kara->Timeline().ScrollTarget, 0);
        const int target = kara->Timeline().ScrollTarget;
        int lastY = Element(target).Y;
        int steps = 0;
        while (kara->Timeline().ScrollTarget != 0 && steps < 2000) {
            kara->Timer1Timer();
            ++steps;
            const int y = Element(target).Y;
            EXPECT_LE(y, lastY);  // the page only moves up
            lastY = y;
        }
        kara->SetPlaying(false);
        EXPECT_GT(steps, 1) << h;  // a slide, not a jump
        EXPECT_EQ(kara->Timeline().ScrollTarget, 0) << h;
        EXPECT_GT(lastY, kara->TriggerTopLine() - h) << h;
        if (h >= 40)
            EXPECT_LE(lastY, kara->TriggerTopLine()) << h;
        else
            EXPECT_LT(lastY, kara->TriggerTopLine() + h) << h;
    }
}

TEST_F(KaraTest, ATargetLineBelowTheBottomMarginFirstJumpsToTheBottomMargin) {
    kara->Options().TriggerBottom = 100;  // the page moves only at the bottom margin
    kara->ApplyOptions();
    LoadManyLines(30);
    const int h = kara->LineHeight();
    kara->SetPlaying(true);
    while (kara->Timeline().ScrollTarget == 0 &&
           kara->Timeline().NextSyllable < kara->Timeline().LastIndex()) {
        kara->OnKaraSynchro(0x60);
        kara->OnKaraSynchro(0x61);
    }
    kara->SetPlaying(false);
    const int target = kara->Timeline().ScrollTarget;
    ASSERT_NE(target, 0);
    EXPECT_EQ(Element(target).Y, kara->BottomMargin() - h);
    kara->ScrollStep();
    EXPECT_LT(Element(target).Y, kara->BottomMargin() - h);
}

TEST_F(KaraTest, AWordThatDoesNotFitMovesToTheNextLineWhole) {
    // Fill the line with more and more short words, then end with a word of four syllables,
    // until its first syllable alone would still fit but the whole word does not.
    bool checked = false;
    for (int words = 1; words < 60 && !checked; ++words) {
        std::vector<std::string> line(static_cast<std::size_t>(words), "ab ");
        line.insert(line.end(), {"Su", "per", "ca", "li"});
        Load({line});
        const int first = kara->Timeline().Count() - 4;
        const IChain& before = Element(first - 1);
        const bool wrapped = Element(first).Y > before.Y;
        const bool firstWouldFit =
            before.X + kara->TextWidth(first - 1) + kara->TextWidth(first) <= kara->RightMargin();
        if (!wrapped || !firstWouldFit) continue;
        checked = true;
        EXPECT_EQ(Element(first).X, kara->LeftMargin());
        for (int i = first; i < first + 4; ++i) EXPECT_EQ(Element(i).Y, Element(first).Y) << i;
        for (int i = 1; i < kara->Timeline().Count(); ++i)
            EXPECT_LE(Element(i).X + kara->TextWidth(i), kara->RightMargin()) << i;
    }
    EXPECT_TRUE(checked);
}

TEST_F(KaraTest, ASyllableWiderThanTheLineStandsAloneOnItsLine) {
    const std::string wide(60, 'W');
    // After other text on the line, and as the first syllable of a line.
    for (const auto& line :
         {std::vector<std::string>{"a ", wide, " b"}, std::vector<std::string>{wide, " b"}}) {
        Load({line});
        const int w = kara->Timeline().Count() - 2;
        EXPECT_EQ(Element(w).X, kara->LeftMargin()) << line.size();
        EXPECT_GT(Element(w + 1).Y, Element(w).Y) << line.size();  // the line ends after it
        EXPECT_EQ(Element(w + 1).X, kara->LeftMargin()) << line.size();
        if (w > 1) {
            EXPECT_GT(Element(w).Y, Element(w - 1).Y);
        }
    }
}

TEST_F(KaraTest, BracketsSwitchToTheSecondVoiceColourAcrossSyllables) {
    Load({{"la ", "[ooh ", "aah] ", "la"}, {"x[y]z"}});
    EXPECT_GT(CountColor(Screen(), Box(1), kYellow), 10);
    EXPECT_EQ(CountColor(Screen(), Box(1), kCyan), 0);
    for (int i : {2, 3}) {
        EXPECT_GT(CountColor(Screen(), Box(i), kCyan), 10) << i;
        EXPECT_EQ(CountColor(Screen(), Box(i), kYellow), 0) << i;
    }
    EXPECT_GT(CountColor(Screen(), Box(4), kYellow), 10);
    EXPECT_EQ(CountColor(Screen(), Box(4), kCyan), 0);
    // Inside one syllable: "x" and "z" normal, "[y]" second voice between them.
    const QRect box = Box(6);
    const auto cyan = ColumnsOf(Screen(), box, kCyan);
    const auto yellow = ColumnsOf(Screen(), box, kYellow);
    ASSERT_GE(cyan.first, 0);
    EXPECT_LT(yellow.first, cyan.first);
    EXPECT_GT(yellow.second, cyan.second);
}

TEST_F(KaraTest, ASecondVoiceOpenedOnAnEarlierPageKeepsItsColour) {
    kara->Options().SmoothScroll = false;
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < 30; ++i) lines.push_back({"w" + std::to_string(i)});
    lines[3][0] = "[open";
    lines[20][0] = "close]";
    Load(lines);
    // Move the page so that it starts inside the bracket.
    kara->Timeline().PageStart = 10;  // the line break before line 5
    kara->RefreshLyrics();
    EXPECT_GT(CountColor(Screen(), Box(11), kCyan), 5);
    EXPECT_EQ(CountColor(Screen(), Box(11), kYellow), 0);
}

TEST_F(KaraTest, TheTitlePageShowsFiveCentredLinesOneAndAFifthLinesApart) {
    kara->Options().ChordRow = false;
    kara->ClearLyrics();
    kara->Timeline().TitleLines = {"Au clair de la lune", "Traditional", "III", "a", "WW"};
    kara->SetTitlePage(true);
    kara->RefreshLyrics();
    const int h = kara->LineHeight();
    const int step = static_cast<int>(1.2 * h + 0.5);
    const int w = Screen().width();
    for (int k = 0; k < 5; ++k) {
        const QRect band(0, kara->TopMargin() + k * step, w, h);
        const auto cols = ColumnsOf(Screen(), band, kYellow);
        ASSERT_GE(cols.first, 0) << k;
        const int centre = (cols.first + cols.second) / 2;
        EXPECT_NEAR(centre, w / 2, 4) << k;
    }
    // Nothing below the fifth line.
    EXPECT_EQ(CountColor(Screen(), QRect(0, kara->TopMargin() + 5 * step, w, h), kYellow), 0);
}

TEST_F(KaraTest, TheChordRowShowsTheCurrentChordInTheActiveColour) {
    Load({{"la"}});
    kara->Timeline().Chords = {"Am", "G", "C"};
    const QRect band(0, kara->ChordRowTop(), Screen().width(), kara->LineHeight());
    kara->OnKaraChord(0);
    EXPECT_GT(CountColor(Screen(), band, kRed), 10);     // "Am"
    EXPECT_GT(CountColor(Screen(), band, kYellow), 10);  // "G", "C" to come
    kara->OnKaraChord(2);
    const auto red = ColumnsOf(Screen(), band, kRed);
    EXPECT_EQ(CountColor(Screen(), band, kYellow), 0);  // nothing after the last chord
    EXPECT_GE(red.first, kara->LeftMargin());
    // A seek clears the row until the next chord marker.
    kara->SeekLyrics(1, 0);
    EXPECT_EQ(CountNotBackground(Screen(), band), 0);
}

TEST_F(KaraTest, TheSynchroBarShowsSungAndComingSyllablesAroundTheNowMark) {
    kara->ClearLyrics();
    kara->AddLineBreak();
    kara->AddTimedSyllable("a", 400);  // 100 pixels at 4 ticks per pixel
    kara->AddTimedSyllable("b", 800);
    kara->ResetLyricPosition();
    kara->RefreshLyrics();
    kara->SetPlaying(true);
    clock = 600;  // "a" is sung, "b" is to come
    kara->SPaintPaint();
    kara->SetPlaying(false);
    const QImage& bar = kara->SynchroImage();
    const int w = bar.width();
    const int mid = bar.height() / 2;
    const int now = 600 / 4;
    EXPECT_EQ(bar.pixel(w / 8 + 7, mid), kRed);                     // the now mark
    EXPECT_EQ(bar.pixel(400 / 4 + w / 8 - now + 7, mid), kLime);    // "a"
    EXPECT_EQ(bar.pixel(800 / 4 + w / 8 - now + 7, mid), kYellow);  // "b"
}

TEST_F(KaraTest, ACrowdedSynchroBarZoomsInUntilTheNextSong) {
    kara->ClearLyrics();
    for (int i = 0; i < 300; ++i) kara->AddTimedSyllable("x", 100 + 8 * i);
    kara->ResetLyricPosition();
    EXPECT_EQ(kara->SynchroScale(), 4);
    kara->SetPlaying(true);
    clock = 100;
    kara->SPaintPaint();
    EXPECT_EQ(kara->SynchroScale(), 2);
    kara->ClearLyrics();
    kara->AddTimedSyllable("x", 100);
    kara->SPaintPaint();
    EXPECT_EQ(kara->SynchroScale(), 2);  // stays until the position is reset
    kara->ResetLyricPosition();
    EXPECT_EQ(kara->SynchroScale(), 4);
    kara->SetPlaying(false);
}

TEST_F(KaraTest, TheTimerRefreshesTheConsoleEveryFifthTickForMidiSongsOnly) {
    int refreshes = 0;
    kara->Links().RefreshConsoleFields = [&] { ++refreshes; };
    for (int i = 0; i < 10; ++i) kara->Timer1Timer();
    EXPECT_EQ(refreshes, 2);
    kara->SetSongKind(TKara::TSongKind::Mp3);
    for (int i = 0; i < 10; ++i) kara->Timer1Timer();
    EXPECT_EQ(refreshes, 2);
}

TEST_F(KaraTest, MarkerMessagesWithoutLyricsOrOfOtherTypesDoNothing) {
    kara->ClearLyrics();
    kara->OnKaraSynchro(0x60);
    EXPECT_EQ(kara->Timeline().ActiveSyllable, -1);
    Load({{"la"}});
    kara->OnKaraSynchro(0x62);
    EXPECT_EQ(kara->Timeline().ActiveSyllable, -1);
    EXPECT_EQ(kara->Timeline().NextSyllable, 0);
}

TEST_F(KaraTest, ResizingRecomputesTheMarginsAndTriggerLines) {
    struct TCase {
        int width, height;
        int top, bottom, left, right, triggerTop, triggerBottom;
    };
    const TCase cases[] = {
        // A 500-pixel paint box under the 17-pixel bar.
        {1000, 517, 50, 450, 100, 900, 170, 330},
        // Integer divisions throughout.
        {543, 326, 30, 278, 54, 488, 104, 203},
    };
    for (const auto& c : cases) {
        kara->resize(c.width, c.height);
        EXPECT_EQ(kara->TopMargin(), c.top) << c.width;
        EXPECT_EQ(kara->BottomMargin(), c.bottom) << c.width;
        EXPECT_EQ(kara->LeftMargin(), c.left) << c.width;
        EXPECT_EQ(kara->RightMargin(), c.right) << c.width;
        EXPECT_EQ(kara->TriggerTopLine(), c.triggerTop) << c.width;
        EXPECT_EQ(kara->TriggerBottomLine(), c.triggerBottom) << c.width;
        EXPECT_EQ(kara->ScreenImage().size(), QSize(c.width, c.height - 17));
    }
}

TEST_F(KaraTest, TheControlPanelIsPlacedAtTheBottomOrTheTop) {
    struct TCase {
        const char* name;
        bool top, barAtBottom;
        int y;
    };
    const TCase cases[] = {
        {"bottom", false, false, 617 - 25},
        {"above a bottom bar", false, true, 617 - 25 - 17},
        {"top under the bar", true, false, 17 + 1},
        {"top with the bar below", true, true, 1},
    };
    for (const auto& c : cases) {
        kara->Options().Pin = true;
        kara->Options().ControlTop = c.top;
        kara->Options().SynchroAtBottom = c.barAtBottom;
        kara->ApplyOptions();
        kara->FormShow();
        ASSERT_TRUE(kara->ControlPanel()->isVisible()) << c.name;
        EXPECT_EQ(kara->ControlPanel()->geometry(), QRect(6, c.y, 800 - 9, 25)) << c.name;
    }
}

TEST_F(KaraTest, AnUnpinnedControlPanelShowsOnlyWhileTheMouseIsOverItsZone) {
    kara->ShowControlPanel(false);
    kara->PaintMouseMove(QPoint(100, 300), Qt::NoButton);
    EXPECT_FALSE(kara->ControlPanel()->isVisible());
    kara->PaintMouseMove(QPoint(100, 590), Qt::NoButton);
    EXPECT_TRUE(kara->ControlPanel()->isVisible());
    kara->PaintMouseMove(QPoint(100, 300), Qt::NoButton);
    EXPECT_FALSE(kara->ControlPanel()->isVisible());
}

TEST_F(KaraTest, DraggedGuideLinesStayWithinTheirLimits) {
    struct TCase {
        const char* name;
        bool margins;
        QPoint grab;  // a point on the line (filled in from the geometry below)
        QPoint drop;
        TKara::TGuideLine line;
        int expected;  // the line's new pixel position
    };
    kara->Options().ShowMargins = true;
    kara->Options().ShowTriggers = true;
    kara->ApplyOptions();
    const int top = kara->TopMargin(), bottom = kara->BottomMargin();
    const int left = kara->LeftMargin(), right = kara->RightMargin();
    const int tTop = kara->TriggerTopLine(), tBottom = kara->TriggerBottomLine();
    const int size = kara->Timeline().Font.Size;
    const TCase cases[] = {
        // The top margin stays at least 5 pixels down.
        {"top up", true, {300, top}, {300, 2}, TKara::TGuideLine::Top, 5},
        // Past the bottom margin it stops 5 pixels above it.
        {"top down", true, {300, top}, {300, bottom + 20}, TKara::TGuideLine::Top, bottom - 5},
        // The bottom margin stays 6 pixels above the bottom of the page.
        {"bottom", true, {300, bottom}, {300, 599}, TKara::TGuideLine::Bottom, 600 - 6},
        // Past the right margin the left one stops 5 pixels before it.
        {"left", true, {left, 300}, {right + 50, 300}, TKara::TGuideLine::Left, right - 5},
        // Beyond the page the right margin goes 10 pixels inside it.
        {"right", true, {right, 300}, {900, 300}, TKara::TGuideLine::Right, 800 - 10},
        // The trigger top stays a font size and 10 pixels above the trigger bottom.
        {"trigger top",
         false,
         {300, tTop},
         {300, tBottom},
         TKara::TGuideLine::TriggerTop,
         tBottom - size - 10},
        // The trigger bottom stays 5 pixels above the bottom margin.
        {"trigger bottom",
         false,
         {300, tBottom},
         {300, bottom + 30},
         TKara::TGuideLine::TriggerBottom,
         bottom - 5},
    };
    for (const auto& c : cases) {
        kara->Options() = TKaraOptions{};
        kara->Options().Gradient = false;
        kara->Options().Pin = false;
        kara->Options().ShowMargins = c.margins;
        kara->Options().ShowTriggers = !c.margins;
        kara->ApplyOptions();
        kara->PaintMouseMove(c.grab, Qt::NoButton);
        ASSERT_EQ(kara->HoveredLine(), c.line) << c.name;
        kara->PaintMouseDown(c.grab, Qt::LeftButton);
        kara->PaintMouseMove(c.drop, Qt::LeftButton);
        kara->PaintMouseUp(c.drop, Qt::LeftButton);
        EXPECT_EQ(kara->DraggedLine(), TKara::TGuideLine::None) << c.name;
        int got = 0;
        switch (c.line) {
            case TKara::TGuideLine::Top:
                got = kara->TopMargin();
                break;
            case TKara::TGuideLine::Bottom:
                got = kara->BottomMargin();
                break;
            case TKara::TGuideLine::Left:
                got = kara->LeftMargin();
                break;
            case TKara::TGuideLine::Right:
                got = kara->RightMargin();
                break;
            case TKara::TGuideLine::TriggerTop:
                got = kara->TriggerTopLine();
                break;
            case TKara::TGuideLine::TriggerBottom:
                got = kara->TriggerBottomLine();
                break;
            case TKara::TGuideLine::None:
                break;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(KaraTest, DraggingTheTopMarginStoresItsPercentageAndMovesTheTriggers) {
    kara->Options().ShowMargins = true;
    kara->ApplyOptions();
    kara->PaintMouseMove(QPoint(300, kara->TopMargin()), Qt::NoButton);
    kara->PaintMouseDown(QPoint(300, kara->TopMargin()), Qt::LeftButton);
    kara->PaintMouseMove(QPoint(300, 120), Qt::LeftButton);
    kara->PaintMouseUp(QPoint(300, 120), Qt::LeftButton);
    EXPECT_EQ(kara->Options().MargeTop, 20);
    EXPECT_EQ(kara->Options().ImgMargeTop, 20);
    EXPECT_EQ(kara->TriggerTopLine(), 120 + 30 * (kara->BottomMargin() - 120) / 100);
    // The guide line is drawn inverted over the page.
    EXPECT_GT(CountNotBackground(Screen(), QRect(0, 120, 800, 1)), 200);
}

TEST_F(KaraTest, FullScreenCoversTheMonitorAndComesBackToThePlaceBefore) {
    kara->move(40, 30);
    const QRect before = kara->geometry();
    kara->FulS1Click();
    EXPECT_TRUE(kara->FullScreen());
    EXPECT_TRUE(kara->CursorTimerRunning());
    kara->FulS1Click();
    EXPECT_FALSE(kara->FullScreen());
    EXPECT_FALSE(kara->CursorTimerRunning());
    EXPECT_EQ(kara->geometry(), before);
}

TEST_F(KaraTest, TheLyricBuilderFillsTheWindowAndTheDelayMovesTheMarkers) {
    TMidiData song;
    test::TSongBuilder().Text(1, 0, "@TTitle").Text(1, 480, "/Hel").Text(1, 600, "lo").Open(song);
    kara->ClearLyrics();
    kara->SetCaption("file");
    const auto result = BuildMidiLyrics(song, *kara);
    ASSERT_TRUE(result.LyricsFound);
    EXPECT_EQ(kara->windowTitle(), "Title");
    EXPECT_FALSE(kara->TitlePage());
    EXPECT_GT(CountColor(Screen(), Box(1), kYellow), 10);

    kara->SetMidiSong(&song);
    auto ons = [&] {
        std::vector<std::int32_t> ticks;
        for (const auto& m : test::MarkersOf(song, TMidiData::kSynchroTrack))
            if (m.Type == 0x60) ticks.push_back(m.Tick);
        return ticks;
    };
    TTDelay dialog("Delai paroles Midi", kara->MidiDelay(), [&](int v) { kara->SetMidiDelay(v); });
    dialog.Edit()->stepBy(1);  // an arrow adds one tick
    EXPECT_EQ(kara->MidiDelay(), 1);
    dialog.Edit()->setValue(-20);
    EXPECT_EQ(kara->MidiDelay(), -20);
    EXPECT_EQ(ons(), (std::vector<std::int32_t>{460, 580}));
    dialog.Edit()->setValue(20000);  // beyond the arrows' range
    EXPECT_EQ(kara->MidiDelay(), TTDelay::kMaximum);
    // With the console linked, the console moves the markers.
    std::int32_t shifted = 0;
    kara->Links().ShiftSynchro = [&](std::int32_t ticks) { shifted += ticks; };
    const auto before = ons();
    kara->SetMidiDelay(TTDelay::kMaximum - 5);
    EXPECT_EQ(shifted, -5);
    EXPECT_EQ(ons(), before);
}

TEST_F(KaraTest, SeekingInsideASyllablesWindowMakesItActive) {
    kara->Timeline().GapWindow = 576;
    Load({{"a", "b", "c"}});
    kara->SetPlaying(true);
    kara->SeekLyrics(2, 250);  // "b" starts at 200
    EXPECT_EQ(kara->Timeline().ActiveSyllable, 2);
    kara->OnKaraSynchro(0x60);  // the marker of "c" comes next
    EXPECT_EQ(kara->Timeline().ActiveSyllable, 3);
    kara->SeekLyrics(1, 50);  // before the first syllable
    EXPECT_EQ(kara->Timeline().ActiveSyllable, -1);
    kara->SetPlaying(false);
    kara->SeekLyrics(2, 250);  // nothing plays: no window
    EXPECT_EQ(kara->Timeline().ActiveSyllable, -1);
}

TEST_F(KaraTest, AJumpMovesTheLyricsToTheFirstSyllableAtOrAfterTheTick) {
    Load({{"a", "b"}, {"c", "d"}});
    EXPECT_EQ(kara->JumpLyrics(250, 10000), 250);
    EXPECT_EQ(kara->Timeline().NextSyllable, 4);  // "c" at 300
    EXPECT_EQ(kara->Timeline().PageStart, 3);
    EXPECT_EQ(kara->JumpLyrics(9995, 10000), 9600);
    EXPECT_EQ(kara->Timeline().NextSyllable, 4);  // no element that late: left alone
}

TEST_F(KaraTest, TheWidgetShowsTheScreenImage) {
    Load({{"Hello"}});
    const QImage shown = kara->PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), Screen().size());
    EXPECT_EQ(CountColor(shown, Box(1), kYellow), CountColor(Screen(), Box(1), kYellow));
}

}  // namespace
}  // namespace trovela
