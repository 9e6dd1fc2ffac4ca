#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/song_encoding.h"

namespace trovela {

// Colours of the lyric timeline are 0xRRGGBB values. The settings store keeps colours as
// 0x00BBGGRR; BgrToRgb and RgbToBgr convert between the two.
using TLyricColor = std::uint32_t;

constexpr TLyricColor BgrToRgb(std::uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
constexpr std::uint32_t RgbToBgr(TLyricColor rgb) {
    return BgrToRgb(rgb);
}

// The karaoke window's default colours.
constexpr TLyricColor kLyricYellow = 0xFFFF00;  // normal (not yet sung) text
constexpr TLyricColor kLyricRed = 0xFF0000;     // text being sung
constexpr TLyricColor kLyricLime = 0x00FF00;    // text already sung
constexpr TLyricColor kLyricCyan = 0x00FFFF;    // second voice
constexpr TLyricColor kLyricNavy = 0x000080;    // background and control panel
constexpr TLyricColor kLyricBlue = 0x0000FF;    // gradient start

// A lyric font as the window keeps it. Height follows the usual Windows convention: a
// negative value is the character height in pixels, a positive one the cell height, 0 means
// "use Size". Size is in points; the shadow offset is Size / 10 pixels.
struct TLyricFont {
    std::string Name = "Comic Sans MS";
    int Height = -24;
    int Size = 18;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TLyricColor Color = kLyricYellow;  // the normal colour of text in this font

    bool operator==(const TLyricFont&) const = default;
};

// What the timeline's times count: ticks of the sequencer for a MIDI song, milliseconds of
// the MP3 lyric clock for an MP3 song.
enum class TLyricSongKind { None, Midi, Mp3 };

// One element of the timeline: a syllable, or a line break (empty Text, NewLine true).
struct IChain {
    TLyricFont Font;  // copy of the lyric font when the element was added
    TLyricColor ActiveColor = kLyricRed;
    TLyricColor PostColor = kLyricLime;
    std::string Text;  // bytes as the song holds them (see platform/text_encoding.h)
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t StartTime = 0;  // ticks (MIDI) or milliseconds (MP3); 0: not timed
    std::int32_t EndTime = 0;    // same unit; 0: not set yet
    std::int32_t ChordIndex = -1;
    bool NewLine = false;
};

// The user's colours (normal, active, post-active, second voice).
struct TLyricColors {
    TLyricColor Normal = kLyricYellow;
    TLyricColor Active = kLyricRed;
    TLyricColor Post = kLyricLime;
    TLyricColor SecondVoice = kLyricCyan;
};

// The lyric timeline of the karaoke window: the elements, the chord list, the title lines,
// the colours new elements take and the reading position. It holds no widget, so the
// builders and the reading position work and are tested without a display.
//
// Threads: UI thread only. The sequencer never touches it; it posts marker messages.
class TLyricTimeline {
  public:
    static constexpr int kTitleLines = 5;

    TLyricTimeline();

    // Empties the elements and the chord list, takes the user's colours as the current ones,
    // clears the active syllable and the scroll state.
    void ClearLyrics();
    // Append one element and return its index (see AddElement in the .cpp for the rules).
    int AddSyllable(std::string_view text);
    int AddTimedSyllable(std::string_view text, std::int32_t startTime);
    int AddLineBreak();
    // Gives the next syllable from NextSyllable on its start time and moves NextSyllable one
    // past it (never past the last element). Returns the index, -1 on an empty timeline.
    int TimeNextSyllable(std::int32_t time);
    void SetSyllableEnd(int index, std::int32_t time);
    std::int32_t SyllableStart(int index) const;
    std::int32_t SyllableEnd(int index) const;

    // Back to the start of the song: nothing active, first element at (0, topMargin).
    void ResetLyricPosition(int topMargin);
    // Moves the reading position to element `index` for time `time`; the element is active
    // when time falls within [start + MidiDelay, start + MidiDelay + window).
    void SeekLyrics(int index, std::int32_t time, std::int32_t window);
    // The element a jump to `tick` restarts from: the first element, up to the second last,
    // whose start is at or after the tick; -1 when there is none.
    int FindJumpElement(std::int32_t tick) const;

    int Count() const { return static_cast<int>(Chain.size()); }
    bool Empty() const { return Chain.empty(); }
    int LastIndex() const { return Count() - 1; }
    // Index of the first element from `index` on with text, stopping at the last element.
    int SkipEmpty(int index) const;

    std::vector<IChain> Chain;
    std::vector<std::string> Chords;
    int ChordPosition = -1;
    std::array<std::string, kTitleLines> TitleLines;

    TLyricFont Font;  // the window's lyric font; its colour is the current normal colour
    TLyricColors UserColors;
    TLyricColor ActiveColor = kLyricRed;  // current colours stamped on new elements
    TLyricColor PostColor = kLyricLime;
    TLyricColor SecondVoiceColor = kLyricCyan;
    // Texts are in the Windows character set (menu "Fonte Windows"); switched on by every
    // element added. When off, texts are converted from the DOS character set when drawn.
    bool WindowsCharset = true;
    // Set by a reader that decides the song's encoding from all its texts
    // (platform/song_encoding.h): the elements then keep the song's bytes instead of having
    // DOS text converted one by one as they are added.
    bool KeepSongBytes = false;
    // The encoding the kept bytes are shown in: decided from all the song's texts or chosen
    // by the user (lyric_encoding.h). Empty: each text by the rule for a text on its own.
    SongEncoding Encoding;
    // Counts every change of the elements (added, cleared), so that a decision taken from
    // the texts knows when it is out of date.
    std::uint64_t TextRevision = 0;

    int NextSyllable = 0;
    int ActiveSyllable = -1;
    int PageStart = 0;
    int ScrollTarget = 0;
    int ScrollOffset = 0;

    std::int32_t MidiDelay = 0;  // ticks added to every marker ("Delay")
    std::int32_t GapWindow = 0;  // 1.2 quarter notes of the loaded MIDI song, in ticks

  private:
    int AddElement(std::string_view text, bool timed, std::int32_t startTime, bool lineBreak);

    bool FUntimedHadLineFeed = false;  // memory of AddSyllable / AddLineBreak
    bool FTimedHadLineFeed = false;    // memory of AddTimedSyllable
};

// The title lines a new window shows.
std::array<std::string, TLyricTimeline::kTitleLines> DefaultTitleLines();

}  // namespace trovela
