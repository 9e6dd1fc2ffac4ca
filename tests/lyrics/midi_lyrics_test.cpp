/*
 * Small songs are built in memory, run through BuildMidiLyrics, and compared with the exact
 * timeline, markers and window calls expected. The builder's events go into a TMidiData; the call
 * then fills the host's timeline and writes syllable markers to one track of the song and chord
 * markers to another. The caption, the title delay and MidiDelay belong to the host and have to be
 * set before the call, because they are used while it runs. ShiftSynchro works afterwards on the
 * syllable markers already in the song. Several cases sit at tick 0 or at the ends of the 32-bit
 * range, where careless arithmetic would wrap.
 */
#include "lyrics/midi_lyrics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "midi/midi_data.h"

namespace trovela {
namespace {

using test::MarkersOf;
using test::TMarker;
using test::TSongBuilder;

// Songs built without naming a division are checked against this gap too, so those tests rely on
// the builder's default being 480.
constexpr int kGap = 576;  // 1.2 quarter notes at 480 ticks per quarter note

// A host that records what the builder asks of the window.
class TRecordingHost : public TPlainLyricHost {
  public:
    // The title page, messages, refreshes, pauses and the missing-lyrics notice share one log, so
    // tests can check their order against each other.
    void SetTitlePage(bool on) override { Log.push_back(on ? "title on" : "title off"); }
    // Counted apart from the log, so that the number of calls does not disturb the exact log
    // comparisons.
    void ShowKaraoke() override { ++Shows; }
    void ProcessMessages() override { Log.push_back("messages"); }
    void RefreshLyrics() override { Log.push_back("refresh"); }
    int TitleDelay() const override { return Delay; }
    // Returns at once: the wait is written down, not spent, so a title delay costs the test no
    // time.
    void Pause(int ms) override { Log.push_back("pause " + std::to_string(ms)); }
    void NoLyricsFound() override { Log.push_back("no lyrics"); }
    void SetStatusLabel(const std::string& text) override { Label = text; }

    std::vector<std::string> Log;
    // A starting value no song supplies, which tells a label that was never set from one set to
    // empty text.
    std::string Label = "unset";
    int Shows = 0;
    int Delay = 0;
};

// The part of a timeline element that most comparisons need. End times and chord indexes are left
// out and checked separately where they matter.
struct TElement {
    std::string Text;
    std::int32_t Start;
    bool NewLine;
    bool operator==(const TElement&) const = default;
};

std::vector<TElement> ElementsOf(const TLyricTimeline& t) {
    std::vector<TElement> out;
    for (const auto& e : t.Chain) out.push_back({e.Text, e.StartTime, e.NewLine});
    return out;
}

// googletest finds this through the argument's namespace and uses it in failure messages, so it
// has to stay in the same namespace as TElement.
void PrintTo(const TElement& e, std::ostream* os) {
    *os << "{\"" << e.Text << "\", " << e.Start << (e.NewLine ? ", NL}" : "}");
}

// Syllable markers carry no data; the meta event type alone tells a start (0x60) from an end
// (0x61).
TMarker On(std::int32_t tick) {
    return {tick, 0x60, {}};
}
TMarker Off(std::int32_t tick) {
    return {tick, 0x61, {}};
}
// Chord markers also have type 0x60 and differ by their track and their eight data bytes: the
// chord's index, then the syllable's tick, both little-endian. Index 1 with tick 720 (0x2D0) gives
// 01 00 00 00 D0 02 00 00.
TMarker Chord(std::int32_t tick, int index, std::int32_t syllableTick) {
    auto le = [](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    };
    auto data = le(index);
    auto second = le(syllableTick);
    data.insert(data.end(), second.begin(), second.end());
    return {tick, 0x60, data};
}

// A Soft Karaoke file: header lines and words as text events in their own track.
TSongBuilder KarWithHeaders() {
    // The @K and @V lines must add nothing to the titles. Byte 0x82 is an e acute in DOS text and
    // has to come out as 0xE9, its Windows-1252 code.
    TSongBuilder song;
    song.Tempo(0, 0, 500000)
        .Text(1, 0, "@KMIDI KARAOKE FILE")
        .Text(1, 0, "@V0100")
        .Text(1, 0, "@TAu clair de la lune")
        .Text(1, 0, "@TTraditional")
        .Text(1, 0, "@tCaf\x82")  // DOS text, lower-case t
        .Text(1, 0, "@TFourth")
        .Text(1, 0, "@TFifth")
        .Text(1, 0, "@TSixth")  // beyond the five title lines
        .Text(1, 480, "\\Au")
        .Text(1, 720, " clair")
        .Text(1, 960, "/de")
        .Text(1, 1200, " la");
    return song;
}

TEST(BuildMidiLyrics, HeaderLinesMakeTheCaptionAndTitlesAndSlashesBreakLines) {
    TMidiData song;
    KarWithHeaders().Open(song);
    TRecordingHost host;
    host.SetCaption("file name");
    const auto result = BuildMidiLyrics(song, host);

    EXPECT_TRUE(result.LyricsFound);
    EXPECT_EQ(host.Caption(), "Au clair de la lune   Traditional   Caf\xE9   Fourth   Fifth");
    EXPECT_EQ(host.Label, host.Caption());
    const std::array<std::string, 5> titles{"Au clair de la lune", "Traditional", "Caf\xE9",
                                            "Fourth", "Fifth"};
    EXPECT_EQ(host.Timeline().TitleLines, titles);
    // A line break takes the start of the syllable before it, not the tick of its own event: the
    // slash arrives at 960, but its break stands at 720. Before the first syllable that start is
    // 0.
    const std::vector<TElement> expected{
        {"", 0, true},      {"", 0, true},  // a backslash gives two line breaks
        {"Au", 480, false}, {" clair", 720, false}, {"", 720, true},  // the slash
        {"de", 960, false}, {" la", 1200, false},
    };
    EXPECT_EQ(ElementsOf(host.Timeline()), expected);
    // The line break between them does not end " clair"; the next syllable with text does, at 960.
    EXPECT_EQ(host.Timeline().Chain[3].EndTime, 960);
    EXPECT_EQ(host.Timeline().Chain[6].EndTime, 1200 + kGap);  // the end of the song
    // The syllables are 240 ticks apart, less than the gap of 576, so each start marker also ends
    // the syllable before it. Only the last one needs an end marker, at 1200 + 576 = 1776.
    const std::vector<TMarker> markers{On(480), On(720), On(960), On(1200), Off(1200 + kGap)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
    EXPECT_EQ(result.GapWindow, kGap);
    // Seven elements are too few for a guess, so this is the default channel, counted from 0.
    EXPECT_EQ(result.LyricChannel, 3);
    EXPECT_EQ(host.Log.front(), "title on");
    EXPECT_GT(host.Shows, 0);
}

TEST(BuildMidiLyrics, LyricEventsWithoutHeadersStartWithALineBreakUnderTheSongName) {
    TMidiData song;
    TSongBuilder()
        .Lyric(1, 480, "Hel")
        .Lyric(1, 600, "lo ")
        .Lyric(1, 720, "world\r")  // cut before the CR, a line break follows
        .Lyric(1, 960, "\n")       // only a line end: a line break
        .Lyric(1, 1200, "again")
        .Open(song);
    TRecordingHost host;
    host.SetCaption("My Song");
    ASSERT_TRUE(BuildMidiLyrics(song, host).LyricsFound);

    EXPECT_EQ(host.Timeline().TitleLines[0], "My Song");
    EXPECT_EQ(host.Caption(), "My Song");
    // The break made by the "\n" event at 960 has start 720 as well, since "world" is still the
    // last syllable.
    const std::vector<TElement> expected{
        {"", 0, true},   {"Hel", 480, false}, {"lo ", 600, false},    {"world", 720, false},
        {"", 720, true}, {"", 720, true},     {"again", 1200, false},
    };
    EXPECT_EQ(ElementsOf(host.Timeline()), expected);
}

// The plain text in track 0 does not make it the lyric track. Track 1 is the first with syllables,
// and track 2 is then left out even at 960, where track 1 has nothing.
TEST(BuildMidiLyrics, OnlyTheFirstTrackWithSyllablesIsUsed) {
    TMidiData song;
    TSongBuilder()
        .Text(0, 0, "just a name")
        .Lyric(1, 480, "first")
        .Lyric(2, 480, "second")
        .Lyric(2, 960, "voice")
        .Open(song);
    TPlainLyricHost host;
    BuildMidiLyrics(song, host);
    ASSERT_EQ(host.Timeline().Count(), 2);
    EXPECT_EQ(host.Timeline().Chain[1].Text, "first");
}

TEST(BuildMidiLyrics, ASyllableAtTickZeroStartsJustInsideTheGapWindow) {
    for (const char* text : {"/zero", "zero"}) {  // through the line rule and the lyric rule
        TMidiData song;
        TSongBuilder().Lyric(1, 0, text).Open(song);
        TPlainLyricHost host;
        BuildMidiLyrics(song, host);
        // One line break opens the lyrics in both cases, and the slash adds a second: "/zero"
        // gives two breaks and the word, "zero" one break and the word.
        ASSERT_EQ(host.Timeline().Count(), std::string(text) == "/zero" ? 3 : 2) << text;
        EXPECT_EQ(host.Timeline().Chain.back().StartTime, kGap - 1) << text;
        EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack).front(), On(kGap - 1)) << text;
    }
}

TEST(BuildMidiLyrics, APauseLongerThanTheGapWindowEndsTheSyllable) {
    TMidiData song;
    TSongBuilder()
        .Lyric(1, 480, "long")
        .Lyric(1, 480 + kGap + 100, "pause")  // more than 1.2 quarter notes later
        .Lyric(1, 480 + kGap + 200, "near")   // close to the one before
        .Open(song);
    TPlainLyricHost host;
    // The markers are written during the build, so the delay has to be in place before it. It
    // moves the markers only; the chain keeps the song's own ticks.
    host.Timeline().MidiDelay = 10;
    BuildMidiLyrics(song, host);
    const auto& chain = host.Timeline().Chain;
    ASSERT_EQ(chain.size(), 4u);
    // The next syllable is 676 ticks away, more than 576, so "long" ends at 480 + 576 = 1056. With
    // the delay of 10 its end marker stands at 1066.
    EXPECT_EQ(chain[1].EndTime, 480 + kGap);        // ended by the silence
    EXPECT_EQ(chain[2].EndTime, 480 + kGap + 200);  // ended by the next syllable
    const std::vector<TMarker> markers{On(490), Off(480 + kGap + 10), On(480 + kGap + 110),
                                       On(480 + kGap + 210), Off(480 + kGap + 200 + kGap + 10)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
}

TEST(BuildMidiLyrics, TextEventsOnceTheLyricTrackIsKnownGoToTheChordList) {
    TMidiData song;
    TSongBuilder()
        .Text(1, 100, "Intro")  // before any lyric: passed over
        .Lyric(1, 480, "la")
        .Text(1, 500, "Am")
        .Lyric(1, 720, "la")
        .Text(1, 900, "G7")
        .Open(song);
    TPlainLyricHost host;
    host.Timeline().MidiDelay = 5;
    BuildMidiLyrics(song, host);
    const std::vector<std::string> chords{"Am", "G7"};
    EXPECT_EQ(host.Timeline().Chords, chords);
    EXPECT_EQ(host.Timeline().Count(), 3);
    // The index points to the latest chord known when the syllable was added. "Am" had been read
    // by then and "G7" had not.
    EXPECT_EQ(host.Timeline().Chain[2].ChordIndex, 0);  // one chord when "la" was added
    // The delay moves the marker from 500 to 505, but the syllable tick in its data stays 480, the
    // undelayed start in the timeline.
    const std::vector<TMarker> markers{Chord(505, 0, 480), Chord(905, 1, 720)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kChordTrack), markers);
}

TEST(BuildMidiLyrics, PercentTextEventsCarryChordsAndAngleMarksStartLines) {
    TMidiData song;
    // Unlike a plain text before the first lyric, this "%Am" is kept although no syllable has come
    // yet.
    TSongBuilder()
        .Text(1, 400, "%Am")   // percent mode: a chord, kept with its '%'
        .Text(1, 480, "<Hel")  // '<' starts a line and shows as a space
        .Text(1, 600, "lo")
        .Text(1, 700, "%G")
        .Open(song);
    TPlainLyricHost host;
    BuildMidiLyrics(song, host);
    const std::vector<std::string> chords{"%Am", "%G"};
    EXPECT_EQ(host.Timeline().Chords, chords);
    const std::vector<TElement> expected{{"", 0, true}, {" Hel", 480, false}, {"lo", 600, false}};
    EXPECT_EQ(ElementsOf(host.Timeline()), expected);
}

TEST(BuildMidiLyrics, ASongWithoutLyricsHidesTheWindow) {
    TMidiData song;
    TSongBuilder().Text(0, 0, "Copyright").NoteOn(1, 0, 0, 60).Open(song);
    TRecordingHost host;
    // A long delay is set to show that it is not used: the log has no pause, because there is no
    // title to hold on screen.
    host.Delay = 1000;
    const auto result = BuildMidiLyrics(song, host);
    EXPECT_FALSE(result.LyricsFound);
    EXPECT_TRUE(host.Timeline().Empty());
    const std::vector<std::string> log{"title on", "title off", "no lyrics"};
    EXPECT_EQ(host.Log, log);
}

TEST(BuildMidiLyrics, TheTitleWaitLastsTheTitleDelayWhileMessagesRun) {
    TMidiData song;
    TSongBuilder().Lyric(1, 480, "la").Open(song);
    TRecordingHost host;
    host.Delay = 30;
    BuildMidiLyrics(song, host);
    // The 30 ms are spent in three steps of 10, with messages handled after each, so the window
    // keeps responding. The refresh comes after the wait.
    const std::vector<std::string> tail{"title off", "pause 10", "messages", "pause 10",
                                        "messages",  "pause 10", "messages", "refresh"};
    // Stepping back from the end by more than the log's length would be undefined, so a short log
    // has to stop the test here.
    ASSERT_GE(host.Log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(host.Log.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                       host.Log.end()),
              tail);
}

// 45 syllables a quarter note apart; the melody plays on `melody` at each syllable tick.
TSongBuilder SongWithMelody(int syllables, std::vector<int> melody) {
    TSongBuilder song;
    for (int i = 0; i < syllables; ++i) {
        const std::int32_t tick = 480 * (i + 1);
        song.Lyric(1, tick, "la");
        song.NoteOn(2, tick, 9, 36);  // a drum on every beat never counts
        for (int channel : melody) song.NoteOn(2, tick, channel, 60);
    }
    // Channel 5 sounds with just the first syllable, so one hit must not outweigh a channel that
    // plays with them all.
    song.NoteOn(3, 480, 5, 60);  // a stray note elsewhere
    return song;
}

// Channels count from 0. The opening line break is an element too, so 45 syllables make 46
// elements and pass the limit of 40, while 30 make 31 and keep the default of 3. In the tie,
// channel 4 is written first at every tick, so the order of events cannot be what makes 2 win.
TEST(BuildMidiLyrics, TheLyricChannelIsGuessedFromTheFirstFortyElements) {
    struct TCase {
        const char* name;
        int syllables;
        std::vector<int> melody;
        int channel;
    };
    const TCase cases[] = {
        // The melody channel plays with every syllable.
        {"melody on 2", 45, {1}, 1},
        // A tie goes to the lowest channel.
        {"tie", 45, {4, 2}, 2},
        // Fewer than 40 elements: the default stays.
        {"short song", 30, {1}, 3},
        // A melody on the last channel wins like any other: the lyric meta events at the
        // same ticks count for no channel.
        {"channel 16", 45, {15}, 15},
    };
    for (const auto& c : cases) {
        TMidiData song;
        SongWithMelody(c.syllables, c.melody).Open(song);
        TPlainLyricHost host;
        EXPECT_EQ(BuildMidiLyrics(song, host).LyricChannel, c.channel) << c.name;
    }
}

TEST(BuildMidiLyrics, OnlyNoteOnsCountInTheLyricChannelGuess) {
    // Channel 4 holds the melody (one note-on per syllable); channel 2 releases its chord and
    // moves a controller at every syllable, and a system exclusive message sits there too:
    // none of these says where the melody is.
    TSongBuilder builder = SongWithMelody(45, {4});
    // Channel 2 gets four events per syllable against one note-on for channel 4. Counting even one
    // of them would make a tie, which goes to the lower channel, so the test would notice.
    for (int i = 0; i < 45; ++i) {
        const std::int32_t tick = 480 * (i + 1);
        builder.NoteOff(2, tick, 2, 64).NoteOff(2, tick, 2, 67).Controller(2, tick, 2, 7, 90);
        // The status byte 0xF0 has 0 in its low four bits and would count for channel 0 if it were
        // read as a channel message.
        builder.Event(2, tick, {0xF0, 0x02, 0x01, 0xF7});
        builder.NoteOn(2, tick, 2, 72, 0);  // a note-on of velocity 0 is a note-off
    }
    TMidiData song;
    builder.Open(song);
    TPlainLyricHost host;
    EXPECT_EQ(BuildMidiLyrics(song, host).LyricChannel, 4);
}

TEST(BuildMidiLyrics, ADivisionOfZeroTimesTheLyricsAtTheDefaultDivision) {
    // Such a song plays at 180 ticks per quarter note; its gap window is 1.2 of those, and a
    // syllable at tick 0 starts just inside it instead of at tick -1.
    TMidiData song;
    TSongBuilder(0).Lyric(1, 0, "zero").Lyric(1, 1000, "later").Open(song);
    // The song keeps its division of 0; the default is applied when the gap is worked out: 180 *
    // 1.2 = 216.
    ASSERT_EQ(song.GetPPQN(), 0);
    TPlainLyricHost host;
    const auto result = BuildMidiLyrics(song, host);
    EXPECT_EQ(result.GapWindow, 216);
    const std::vector<TElement> expected{
        {"", 0, true}, {"zero", 215, false}, {"later", 1000, false}};
    EXPECT_EQ(ElementsOf(host.Timeline()), expected);
    // The pause after "zero" is longer than the gap, so it gets its own end marker at 431 before
    // "later" starts.
    const std::vector<TMarker> markers{On(215), Off(215 + 216), On(1000), Off(1000 + 216)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
}

TEST(BuildMidiLyrics, TicksNearTheEndOfTheRangeStayAtItsEnd) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Only 100 ticks are left after this one, fewer than any gap used below, so the last
    // syllable's end must stop at the maximum.
    constexpr std::int32_t kLate = kMax - 100;
    struct Case {
        const char* why;
        int ppqn;
        std::int32_t delay;
        std::int32_t onTick;  // the syllable's marker
    };
    const Case cases[] = {
        {"the gap after the last syllable passes the end", 480, 0, kLate},
        {"the longest delay the delay dialog gives", 480, 10000, kMax},
        {"a delay from a hand-edited settings file", 480, kMax, kMax},
        // A time-code division read as ticks per quarter note gives a gap of 71,011 ticks.
        {"a time-code division", 0xE728, 0, kLate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TMidiData song;
        TSongBuilder(c.ppqn).Lyric(1, 480, "early").Open(song);
        const std::uint8_t late[] = {'l', 'a', 't', 'e'};
        // Meta event 0x05 is a lyric. The length is sizeof late, 4, as the array has no
        // terminating zero.
        song.GetTrack(1)->InsertMetaEvent(kLate, 0x05, sizeof late, late);
        TPlainLyricHost host;
        host.Timeline().MidiDelay = c.delay;
        BuildMidiLyrics(song, host);
        const auto& chain = host.Timeline().Chain;
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[2].StartTime, kLate);
        EXPECT_EQ(chain[2].EndTime, kMax);
        const std::vector<TMarker> markers = MarkersOf(song, TMidiData::kSynchroTrack);
        ASSERT_FALSE(markers.empty());
        EXPECT_EQ(markers.back(), Off(kMax));
        // With the two large delays both markers land on the maximum tick, and the start must
        // still come before the end.
        EXPECT_EQ(markers[markers.size() - 2], On(c.onTick));
        for (const TMarker& m : markers)
            EXPECT_GE(m.Tick, 0) << "no marker wraps to a negative tick";
    }
}

// The chord markers are read before the shift and compared after it. The syllable's end moves
// along with its start: 480 + 576 - 30 = 1026.
TEST(ShiftSynchro, MovesTheSyllableMarkersButNotTheChords) {
    TMidiData song;
    TSongBuilder().Lyric(1, 480, "la").Text(1, 600, "Am").Open(song);
    TPlainLyricHost host;
    BuildMidiLyrics(song, host);
    const auto chords = MarkersOf(song, TMidiData::kChordTrack);
    ShiftSynchro(song, -30);
    const std::vector<TMarker> markers{On(450), Off(480 + kGap - 30)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
    EXPECT_EQ(MarkersOf(song, TMidiData::kChordTrack), chords);
}

TEST(ShiftSynchro, MarkersShiftedPastEitherEndOfTheRangeStayThereInOrder) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    TMidiData song;
    TSongBuilder().Lyric(1, 480, "la").Open(song);
    TPlainLyricHost host;
    BuildMidiLyrics(song, host);
    TMidiTrack& synchro = *song.GetTrack(TMidiData::kSynchroTrack);
    // This marker has room for ten more ticks, so a shift of 1000 must leave it at the maximum.
    synchro.InsertMetaEvent(kMax - 10, 0x60, 0, nullptr);
    ShiftSynchro(song, 1000);
    std::vector<TMarker> markers{On(1480), Off(1480 + kGap), On(kMax)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
    // The largest possible shift back: 1480 + kMin still fits, and kMax + kMin is -1. A shift may
    // therefore give negative ticks, and the second one stops all three markers at kMin without
    // changing their order.
    ShiftSynchro(song, kMin);
    markers = {On(1480 + kMin), Off(1480 + kGap + kMin), On(-1)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
    ShiftSynchro(song, kMin);
    markers = {On(kMin), Off(kMin), On(kMin)};
    EXPECT_EQ(MarkersOf(song, TMidiData::kSynchroTrack), markers);
}

// In a song of 10000 ticks, 9989 is the last target kept as it is. From 9990 on, even past the
// end, the jump lands at 9600, leaving some of the song to play.
TEST(ClampJumpTick, AJumpToTheVeryEndLandsBeforeIt) {
    EXPECT_EQ(ClampJumpTick(5000, 10000), 5000);
    EXPECT_EQ(ClampJumpTick(9989, 10000), 9989);
    EXPECT_EQ(ClampJumpTick(9990, 10000), 9600);
    EXPECT_EQ(ClampJumpTick(12000, 10000), 9600);
}

}  // namespace
}  // namespace trovela
