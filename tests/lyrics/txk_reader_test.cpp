// TXK lyric texts: their title lines, commands and syllables, and their timing by the notes
// of one channel of the MIDI song they go with.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/song_builder.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/txk_reader.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela {
namespace {

using test::TSongBuilder;

std::vector<std::string> Texts(const TLyricTimeline& timeline) {
    std::vector<std::string> out;
    for (const IChain& e : timeline.Chain) out.push_back(e.Text);
    return out;
}

TEST(TxkReader, TitlesSyllablesAndCommands) {
    TLyricTimeline timeline;
    const std::string longLine(50'000, 'x');
    const TTxkText text = ReadTxkText(
        "My Song\r\nThe Singer\r\n"
        "Hel-lo wor~ld\r\n"
        "#TC=3\r\n"
        "#ff=12\r\n"
        "a  b-\r\n"
        "#sh=y\r\n"
        "#nb=9\r\n"
        "#rem anything\r\n"
        "#do not a command\r\n" +
            longLine + "\r\n",
        timeline);
    EXPECT_EQ(text.Caption, "My Song   The Singer");
    EXPECT_EQ(timeline.TitleLines[0], "My Song");
    EXPECT_EQ(timeline.TitleLines[1], "The Singer");
    EXPECT_EQ(text.LyricChannel, 2);
    EXPECT_EQ(text.Shadow, true);
    EXPECT_EQ(text.Background, TLyricColor{0x0000FF});
    // A line that is no command is sung in lower case, '#' included; a long line stays one.
    EXPECT_EQ(Texts(timeline),
              (std::vector<std::string>{"", "Hel", "lo", " wor ld", "", "a", " b", "", "#do",
                                        " not", " a", " command", "", longLine}));
    // Elements added after "#ff=12" take colour 12 (blue, 0x0000FF as 0xBBGGRR is red).
    EXPECT_NE(timeline.Chain[1].Font.Color, TxkColor(12));
    EXPECT_EQ(timeline.Chain[5].Font.Color, TxkColor(12));
    EXPECT_EQ(TxkColor(12), TLyricColor{0xFF0000});
    EXPECT_EQ(TxkColor(140), TxkColor(12));
    EXPECT_EQ(TxkColor(20), TLyricColor{0});
}

TEST(TxkReader, TheNotesOfTheLyricChannelTimeTheSyllables) {
    TMidiData song;
    TSongBuilder(480)
        .Note(1, 0, 2, 60, 100, 480)     // at the very start
        .Note(1, 480, 2, 62, 100, 480)   // legato: its note-on meets the last note-off
        .NoteOn(2, 1200, 2, 64)          // on another track
        .NoteOn(2, 1500, 2, 64, 0)       // a note-on of velocity 0 ends it
        .Note(1, 2000, 2, 65, 100, 100)  // one note more than syllables
        .Note(1, 300, 5, 40, 100, 50)    // another channel times nothing
        .Open(song);
    TLyricTimeline timeline;
    ReadTxkText("T\nA\n#tc=3\nla-la\nlo\n", timeline);
    TimeTxkSyllables(song, timeline, 2);
    struct TTimes {
        std::string text;
        std::int32_t start, end;
        bool operator==(const TTimes&) const = default;
    };
    std::vector<TTimes> sung;
    for (const IChain& e : timeline.Chain)
        if (!e.Text.empty()) sung.push_back({e.Text, e.StartTime, e.EndTime});
    EXPECT_EQ(sung, (std::vector<TTimes>{{"la", 1, 480}, {"la", 480, 960}, {"lo", 1200, 1500}}));

    // Every note of the channel leaves its marker in the synchro track, offs before ons.
    std::vector<std::pair<std::int32_t, int>> markers;
    const TMidiTrack* synchro = song.GetTrack(TMidiData::kSynchroTrack);
    for (std::int32_t i = 0; i < synchro->Count(); ++i) {
        const TMidiEventData& e = synchro->GetBuffer()[i];
        const std::uint8_t* payload = synchro->Payload(e);
        if (payload != nullptr && payload[0] != 0x2F)
            markers.emplace_back(std::int32_t{e.Tick}, payload[0]);
    }
    EXPECT_EQ(markers, (std::vector<std::pair<std::int32_t, int>>{{0, 0x60},
                                                                  {480, 0x61},
                                                                  {480, 0x60},
                                                                  {960, 0x61},
                                                                  {1200, 0x60},
                                                                  {1500, 0x61},
                                                                  {2000, 0x60},
                                                                  {2100, 0x61}}));

    // Syllables the notes never reach start one tick after the last note.
    TMidiData shortSong;
    TSongBuilder(480).Note(1, 100, 0, 60, 100, 50).Open(shortSong);
    TLyricTimeline more;
    ReadTxkText("T\nA\none two three\n", more);
    TimeTxkSyllables(shortSong, more, 0);
    EXPECT_EQ(more.SyllableStart(1), 100);
    EXPECT_EQ(more.SyllableStart(2), 151);
    EXPECT_EQ(more.SyllableStart(3), 151);
}

TEST(TxkReader, LoadingThroughAHostGivesTheChannelAndAMissingFileNoLyrics) {
    TMidiData song;
    TSongBuilder(480).Note(1, 480, 0, 60, 100, 100).Open(song);
    TPlainLyricHost host;
    EXPECT_EQ(LoadTxkLyrics(song, host, "/nonexistent/song.TXK"), 0);
    EXPECT_TRUE(host.Timeline().Empty());
}

}  // namespace
}  // namespace trovela
