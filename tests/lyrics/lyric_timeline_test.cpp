#include "lyrics/lyric_timeline.h"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(LyricTimeline, NewElementsTakeTheCurrentFontColoursAndChordCount) {
    TLyricTimeline t;
    t.UserColors = {0x111111, 0x222222, 0x333333, 0x444444};
    t.ClearLyrics();
    t.Chords = {"Am", "G"};
    const int i = t.AddTimedSyllable("la", 100);
    const IChain& e = t.Chain[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.Font.Color, 0x111111u);
    EXPECT_EQ(e.ActiveColor, 0x222222u);
    EXPECT_EQ(e.PostColor, 0x333333u);
    EXPECT_EQ(t.SecondVoiceColor, 0x444444u);
    EXPECT_EQ(e.ChordIndex, 1);
    EXPECT_EQ(e.StartTime, 100);
    EXPECT_EQ(e.EndTime, 0);
}

TEST(LyricTimeline, ALineFeedEndsTheLineAfterItsSyllable) {
    TLyricTimeline t;
    t.AddTimedSyllable("one\n", 10);    // the line feed shows as a space
    t.AddTimedSyllable("two", 20);      // starts a new line
    t.AddTimedSyllable("\nthree", 30);  // a leading line feed empties the text
    t.AddTimedSyllable("four", 40);
    ASSERT_EQ(t.Count(), 4);
    EXPECT_EQ(t.Chain[0].Text, "one ");
    EXPECT_FALSE(t.Chain[0].NewLine);
    EXPECT_TRUE(t.Chain[1].NewLine);
    EXPECT_EQ(t.Chain[2].Text, "");
    EXPECT_FALSE(t.Chain[2].NewLine);
    EXPECT_TRUE(t.Chain[3].NewLine);
}

TEST(LyricTimeline, TimedAndUntimedAdditionsRememberLineFeedsSeparately) {
    TLyricTimeline t;
    t.AddSyllable("a\n");
    t.AddTimedSyllable("b", 5);  // the untimed line feed does not reach the timed memory
    t.AddLineBreak();            // always a new line, and clears the untimed memory
    t.AddSyllable("c");
    EXPECT_FALSE(t.Chain[1].NewLine);
    EXPECT_TRUE(t.Chain[2].NewLine);
    EXPECT_FALSE(t.Chain[3].NewLine);
}

TEST(LyricTimeline, UntimedElementsCopyTheTimesOfTheLastElement) {
    TLyricTimeline t;
    t.AddLineBreak();
    EXPECT_EQ(t.Chain[0].StartTime, 0);
    t.AddTimedSyllable("x", 300);
    t.SetSyllableEnd(1, 450);
    t.AddSyllable("y");
    EXPECT_EQ(t.Chain[2].StartTime, 300);
    EXPECT_EQ(t.Chain[2].EndTime, 450);
}

TEST(LyricTimeline, AddedTextIsConvertedFromDosAndSwitchesTheWindowsCharsetOn) {
    TLyricTimeline t;
    t.WindowsCharset = false;
    t.AddSyllable("\x82t\x82");
    EXPECT_EQ(t.Chain[0].Text, "\xE9t\xE9");
    EXPECT_TRUE(t.WindowsCharset);
}

TEST(LyricTimeline, TimeNextSyllablePassesOverLineBreaksAndStopsAtTheLast) {
    TLyricTimeline t;
    t.AddSyllable("a");
    t.AddLineBreak();
    t.AddSyllable("b");
    EXPECT_EQ(t.TimeNextSyllable(10), 0);
    EXPECT_EQ(t.NextSyllable, 1);
    EXPECT_EQ(t.TimeNextSyllable(20), 2);
    EXPECT_EQ(t.NextSyllable, 2);  // never past the last element
    EXPECT_EQ(t.TimeNextSyllable(30), 2);
    EXPECT_EQ(t.Chain[2].StartTime, 30);
    EXPECT_EQ(t.Chain[1].StartTime, 0);

    TLyricTimeline empty;
    EXPECT_EQ(empty.TimeNextSyllable(5), -1);
}

TEST(LyricTimeline, SetSyllableEndIgnoresIndexesOutsideTheTimeline) {
    TLyricTimeline t;
    t.AddTimedSyllable("a", 1);
    t.SetSyllableEnd(-1, 9);
    t.SetSyllableEnd(5, 9);
    EXPECT_EQ(t.SyllableEnd(0), 0);
    EXPECT_EQ(t.SyllableStart(7), 0);
}

TEST(LyricTimeline, ClearAndResetBringTheReadingPositionBack) {
    TLyricTimeline t;
    t.AddTimedSyllable("a", 1);
    t.AddTimedSyllable("b", 2);
    t.Chords.push_back("C");
    t.NextSyllable = 1;
    t.ActiveSyllable = 1;
    t.PageStart = 1;
    t.ScrollTarget = 1;
    t.ScrollOffset = -3;
    t.ChordPosition = 0;
    t.ResetLyricPosition(42);
    EXPECT_EQ(t.NextSyllable, 0);
    EXPECT_EQ(t.ActiveSyllable, -1);
    EXPECT_EQ(t.PageStart, 0);
    EXPECT_EQ(t.ScrollTarget, 0);
    EXPECT_EQ(t.ScrollOffset, 0);
    EXPECT_EQ(t.ChordPosition, -1);
    EXPECT_EQ(t.Chain[0].X, 0);
    EXPECT_EQ(t.Chain[0].Y, 42);
    t.ClearLyrics();
    EXPECT_TRUE(t.Empty());
    EXPECT_TRUE(t.Chords.empty());
}

// A timeline of two lines: break, "a" (100), "b" (200), break, "c" (400), "d" (500).
TLyricTimeline TwoLines() {
    TLyricTimeline t;
    t.AddLineBreak();
    t.AddTimedSyllable("a", 100);
    t.AddTimedSyllable("b", 200);
    t.AddLineBreak();
    t.AddTimedSyllable("c", 400);
    t.AddTimedSyllable("d", 500);
    return t;
}

TEST(LyricTimeline, SeekActivatesTheElementOnlyInsideItsWindow) {
    struct TCase {
        const char* name;
        int index;
        std::int32_t time;
        std::int32_t window;
        std::int32_t delay;
        int next, pageStart, active;
    };
    const TCase cases[] = {
        // Before the first syllable nothing is active.
        {"before the song", 1, 50, 120, 0, 1, 0, -1},
        // Inside the window of "c": active, the page starts at its line break, and the next
        // marker is for "d".
        {"inside c", 4, 450, 120, 0, 5, 3, 4},
        // Exactly at the marker of "c": active, and that marker still comes.
        {"at the marker", 4, 400, 120, 0, 4, 3, 4},
        // At the end of the window the syllable is over.
        {"window end", 4, 520, 120, 0, 4, 3, -1},
        // Without a playing MIDI song the window is empty.
        {"no window", 4, 400, 0, 0, 4, 3, -1},
        // A negative delay makes the lyrics lead: "c" is due at 380.
        {"negative delay", 4, 385, 120, -20, 5, 3, 4},
        // A line break carries the time of "b" but is never made active.
        {"line break", 3, 250, 120, 0, 3, 3, -1},
    };
    for (const auto& c : cases) {
        TLyricTimeline t = TwoLines();
        t.MidiDelay = c.delay;
        t.ScrollTarget = 4;
        t.SeekLyrics(c.index, c.time, c.window);
        EXPECT_EQ(t.NextSyllable, c.next) << c.name;
        EXPECT_EQ(t.PageStart, c.pageStart) << c.name;
        EXPECT_EQ(t.ActiveSyllable, c.active) << c.name;
        EXPECT_EQ(t.ScrollTarget, 0) << c.name;
    }
}

TEST(LyricTimeline, SeekStepsBackOverUntimedElements) {
    TLyricTimeline t;
    t.AddTimedSyllable("a", 100);
    t.AddTimedSyllable("b", 0);  // not timed yet
    t.AddTimedSyllable("c", 0);
    t.SeekLyrics(2, 150, 120);
    EXPECT_EQ(t.ActiveSyllable, 0);
    EXPECT_EQ(t.PageStart, 0);
}

TEST(LyricTimeline, SeekPastTheEndChangesNothing) {
    TLyricTimeline t = TwoLines();
    t.NextSyllable = 2;
    t.SeekLyrics(6, 0, 0);
    EXPECT_EQ(t.NextSyllable, 2);
}

TEST(LyricTimeline, AJumpRestartsFromTheFirstElementAtOrAfterTheTick) {
    TLyricTimeline t = TwoLines();
    EXPECT_EQ(t.FindJumpElement(150), 2);
    EXPECT_EQ(t.FindJumpElement(200), 2);
    EXPECT_EQ(t.FindJumpElement(0), 0);
    EXPECT_EQ(t.FindJumpElement(450), -1);  // only "d", the last element, is later
}

TEST(LyricColors, ConvertBetweenStoredBgrAndRgb) {
    EXPECT_EQ(BgrToRgb(0x00FFFF), kLyricYellow);  // "FontColor" default
    EXPECT_EQ(BgrToRgb(0x0000FF), kLyricRed);     // "ActiveColor" default
    EXPECT_EQ(BgrToRgb(0xFFFF00), kLyricCyan);    // "Color2" default
    EXPECT_EQ(BgrToRgb(0x800000), kLyricNavy);    // "BackColor" default
    EXPECT_EQ(RgbToBgr(kLyricBlue), 0xFF0000u);   // "CGradient" default
}

}  // namespace
}  // namespace trovela
