// The karaoke window driven directly and rendered off screen: what a singer would see, in
// pixels of the window's screen image. Where things go on the page (layout, scrolling, guide
// lines, synchro bar) is tested on the page model in tests/lyrics; these tests check that the
// window draws it and wires it to its messages, timers and mouse.
#include "lyrics/ui/karaoke_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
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

    // A mouse event on the page, as the paint box receives it.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* box = kara->PaintBox();
        QMouseEvent event(type, QPointF(pos), box->mapToGlobal(QPointF(pos)), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(box, &event);
    }
    void MoveMouse(QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
        Mouse(QEvent::MouseMove, pos, Qt::NoButton, buttons);
    }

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

TEST_F(KaraTest, AWipeNotYetAColumnWideLeavesTheRestOfTheLineAlone) {
    // At its start a syllable is wiped 2 %: less than one column of a narrow syllable.
    Load({{"ab", " next"}});
    const QRect box = Box(1);
    ASSERT_EQ(box.width() * 2 / 100, 0);
    const QRect rest(box.right() + 1, box.top(), Screen().width() - box.right() - 1, box.height());
    const QImage before = Screen().copy(rest);
    kara->SetPlaying(true);
    clock = 100;  // the start of "ab"
    kara->OnKaraSynchro(0x60);
    kara->SetPlaying(false);
    EXPECT_EQ(kara->Timeline().ActiveSyllable, 1);
    EXPECT_TRUE(Screen().copy(rest) == before);
    EXPECT_EQ(CountColor(Screen(), box, kRed), 0);
    EXPECT_GT(CountColor(Screen(), box, kYellow), 10);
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

TEST_F(KaraTest, NothingIsDrawnOutsideTheTopAndBottomMargins) {
    for (bool smooth : {true, false}) {
        kara->Options().SmoothScroll = smooth;
        kara->Options().ChordRow = false;
        LoadManyLines(40);
        const int w = Screen().width();
        const int top = kara->Geometry().Top;
        const int bottom = kara->Geometry().Bottom;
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

TEST_F(KaraTest, AfterAPageTurnTheNextSyllableIsDrawnWhereItsLineNowIs) {
    kara->Options().SmoothScroll = false;
    LoadManyLines(30);
    const int pageStart = kara->Timeline().PageStart;
    while (kara->Timeline().PageStart == pageStart &&
           kara->Timeline().NextSyllable < kara->Timeline().LastIndex()) {
        kara->OnKaraSynchro(0x60);
        kara->OnKaraSynchro(0x61);
    }
    ASSERT_NE(kara->Timeline().PageStart, pageStart);
    const int next = kara->Timeline().NextSyllable;
    EXPECT_LE(Element(next).Y, kara->Geometry().TriggerTop);
    EXPECT_GT(CountColor(Screen(), Box(next), kYellow), 20);
    // The sung line above it is drawn in the post-active colour.
    EXPECT_GT(CountColor(Screen(), Box(next - 2), kLime), 20);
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
        const QRect band(0, kara->Geometry().Top + k * step, w, h);
        const auto cols = ColumnsOf(Screen(), band, kYellow);
        ASSERT_GE(cols.first, 0) << k;
        const int centre = (cols.first + cols.second) / 2;
        EXPECT_NEAR(centre, w / 2, 4) << k;
    }
    // Nothing below the fifth line.
    EXPECT_EQ(CountColor(Screen(), QRect(0, kara->Geometry().Top + 5 * step, w, h), kYellow), 0);
}

TEST_F(KaraTest, TheChordRowShowsTheCurrentChordInTheActiveColour) {
    Load({{"la"}});
    kara->Timeline().Chords = {"Am", "G", "C"};
    const QRect band(0, kara->Geometry().ChordTop, Screen().width(), kara->LineHeight());
    kara->OnKaraChord(0);
    EXPECT_GT(CountColor(Screen(), band, kRed), 10);     // "Am"
    EXPECT_GT(CountColor(Screen(), band, kYellow), 10);  // "G", "C" to come
    kara->OnKaraChord(2);
    const auto red = ColumnsOf(Screen(), band, kRed);
    EXPECT_EQ(CountColor(Screen(), band, kYellow), 0);  // nothing after the last chord
    EXPECT_GE(red.first, kara->Geometry().Left);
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
    clock = 600;          // "a" is sung, "b" is to come
    kara->Timer1Timer();  // the bar is drawn on odd ticks
    // Taken while the song plays: at its end the bar goes back to its background.
    const QImage bar = kara->SynchroImage().copy();
    kara->SetPlaying(false);
    const int w = bar.width();
    const int mid = bar.height() / 2;
    const int now = 600 / 4;
    EXPECT_EQ(bar.pixel(w / 8 + 7, mid), kRed);                     // the now mark
    EXPECT_EQ(bar.pixel(400 / 4 + w / 8 - now + 7, mid), kLime);    // "a"
    EXPECT_EQ(bar.pixel(800 / 4 + w / 8 - now + 7, mid), kYellow);  // "b"
    EXPECT_NE(kara->SynchroImage().pixel(400 / 4 + w / 8 - now + 7, mid), kLime);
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
        EXPECT_EQ(kara->Geometry().Top, c.top) << c.width;
        EXPECT_EQ(kara->Geometry().Bottom, c.bottom) << c.width;
        EXPECT_EQ(kara->Geometry().Left, c.left) << c.width;
        EXPECT_EQ(kara->Geometry().Right, c.right) << c.width;
        EXPECT_EQ(kara->Geometry().TriggerTop, c.triggerTop) << c.width;
        EXPECT_EQ(kara->Geometry().TriggerBottom, c.triggerBottom) << c.width;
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
        kara->RefreshLyrics();
        ASSERT_TRUE(kara->ControlPanel()->isVisible()) << c.name;
        EXPECT_EQ(kara->ControlPanel()->geometry(), QRect(6, c.y, 800 - 9, 25)) << c.name;
    }
}

TEST_F(KaraTest, AnUnpinnedControlPanelShowsOnlyWhileTheMouseIsOverItsZone) {
    kara->ControlPanel()->hide();
    MoveMouse(QPoint(100, 300));
    EXPECT_FALSE(kara->ControlPanel()->isVisible());
    MoveMouse(QPoint(100, 590));
    EXPECT_TRUE(kara->ControlPanel()->isVisible());
    MoveMouse(QPoint(100, 300));
    EXPECT_FALSE(kara->ControlPanel()->isVisible());
}

TEST_F(KaraTest, DraggingTheTopMarginWithTheMouseMovesItAndDrawsItInverted) {
    kara->Options().ShowMargins = true;
    kara->ApplyOptions();
    const QPoint grab(300, kara->Geometry().Top);
    MoveMouse(grab);
    Mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    MoveMouse(QPoint(300, 120), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(300, 120), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(kara->Geometry().Top, 120);
    EXPECT_EQ(kara->Options().MargeTop, 20);
    EXPECT_EQ(kara->Geometry().TriggerTop, 120 + 30 * (kara->Geometry().Bottom - 120) / 100);
    // The guide line is drawn inverted over the page.
    EXPECT_GT(CountNotBackground(Screen(), QRect(0, 120, 800, 1)), 200);
    // The new margin survives a resize: it is kept as a percentage.
    kara->resize(800, 618);
    kara->resize(800, 617);
    EXPECT_EQ(kara->Geometry().Top, 120);
}
TEST_F(KaraTest, FullScreenCoversTheMonitorAndComesBackToThePlaceBefore) {
    kara->move(40, 30);
    const QRect before = kara->geometry();
    QAction* full = kara->findChild<QAction*>("FulS1");  // "Full", F10
    ASSERT_NE(full, nullptr);
    full->trigger();
    EXPECT_TRUE(kara->FullScreen());
    EXPECT_TRUE(kara->CursorTimerRunning());
    full->trigger();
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
