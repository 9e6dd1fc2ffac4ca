// The bundled demo song: the committed file is the generator's output, and it is a Soft
// Karaoke song the lyric builder and the player can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "midi/midi_data.h"
#include "tool_runner.h"

namespace trovela::test {
namespace {

const std::string kGenerator = TROVELA_DEMO_SONG_EXE;
const std::string kDemoSong = TROVELA_DEMO_SONG_FILE;

struct TextEvent {
    std::int32_t tick;
    std::uint8_t type;
    std::string text;
};

std::vector<TextEvent> MetaTexts(const TMidiTrack& track) {
    std::vector<TextEvent> texts;
    for (std::int32_t i = 0; i < track.Count(); ++i) {
        const TMidiEventData& e = *track.GetEvent(i);
        if (e.Status != 0xFF || e.Size < 1) continue;
        const std::uint8_t* payload = track.Payload(e);
        texts.push_back({e.Tick, payload[0],
                         std::string(reinterpret_cast<const char*>(payload) + 1, e.Size - 1u)});
    }
    return texts;
}

// Ticks of the note-ons (velocity above 0) of one channel, and the channels a track uses.
std::vector<std::int32_t> NoteOnTicks(const TMidiTrack& track, int channel) {
    std::vector<std::int32_t> ticks;
    for (std::int32_t i = 0; i < track.Count(); ++i) {
        const TMidiEventData& e = *track.GetEvent(i);
        std::int32_t tick = e.Tick;  // a packed field: copied, never bound to a reference
        if (e.Status == 0x90 + channel && e.Data[1] > 0) ticks.push_back(tick);
    }
    return ticks;
}

std::set<int> ChannelsOf(const TMidiTrack& track) {
    std::set<int> channels;
    for (std::int32_t i = 0; i < track.Count(); ++i) {
        std::uint8_t status = track.GetEvent(i)->Status;
        if (IsChannelStatus(status)) channels.insert(status & 0x0F);
    }
    return channels;
}

TEST(DemoSong, GeneratorWritesExactlyTheCommittedFile) {
    ScratchDir dir;
    ToolResult result = RunTool(kGenerator, {(dir / "demo.kar").string()}, dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::uint8_t> committed = ReadBytes(kDemoSong);
    ASSERT_FALSE(committed.empty()) << kDemoSong;
    EXPECT_TRUE(ReadBytes(dir / "demo.kar") == committed)
        << "data/songs/au-clair-de-la-lune.kar is out of date: regenerate it with "
           "trovela-demo-song (docs/trovela-midi.md)";
}

TEST(DemoSong, GeneratorWithoutAnOutputFileShowsItsUsage) {
    ScratchDir dir;
    ToolResult result = RunTool(kGenerator, {}, dir);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: trovela-demo-song"), std::string::npos);
}

TEST(DemoSong, IsASoftKaraokeSongWithOneSyllablePerSungNote) {
    TMidiData song;
    song.SetFileName(kDemoSong);
    song.SetActive(true);
    ASSERT_EQ(song.GetFileType(), 1);
    ASSERT_EQ(song.GetNoTracks(), 6);

    // Track 0: tempo and time signature.
    std::set<std::uint8_t> conductorTypes;
    for (const TextEvent& e : MetaTexts(*song.GetTrack(0))) conductorTypes.insert(e.type);
    EXPECT_TRUE(conductorTypes.count(0x51)) << "tempo";
    EXPECT_TRUE(conductorTypes.count(0x58)) << "time signature";

    // Track 1: the Soft Karaoke headers, then the lyrics as text events.
    std::vector<std::string> headers;
    std::vector<TextEvent> lyrics;
    for (const TextEvent& e : MetaTexts(*song.GetTrack(1))) {
        if (e.type != 0x01) continue;
        (e.text[0] == '@' ? headers.push_back(e.text) : lyrics.push_back(e));
    }
    ASSERT_GE(headers.size(), 3u);
    EXPECT_EQ(headers[0], "@KMIDI KARAOKE FILE");
    EXPECT_NE(std::find(headers.begin(), headers.end(), "@LFRAN"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "@TAu clair de la lune"), headers.end());

    // The melody: on one channel of its own track; every sung note has its syllable at the
    // same tick, and no syllable is left without a note.
    const TMidiTrack& melody = *song.GetTrack(2);
    ASSERT_EQ(ChannelsOf(melody).size(), 1u);
    std::vector<std::int32_t> notes = NoteOnTicks(melody, *ChannelsOf(melody).begin());
    std::vector<std::int32_t> syllables;
    for (const TextEvent& e : lyrics) syllables.push_back(e.tick);
    EXPECT_EQ(syllables, notes);
    EXPECT_EQ(notes.size(), 88u) << "two verses of 44 notes";

    // Two verses, each a paragraph ('\') of eight lines ('/').
    int paragraphs = 0;
    int lines = 0;
    for (const TextEvent& e : lyrics) {
        paragraphs += e.text[0] == '\\';
        lines += e.text[0] == '\\' || e.text[0] == '/';
    }
    EXPECT_EQ(paragraphs, 2);
    EXPECT_EQ(lines, 16);
    EXPECT_EQ(lyrics.front().text, "\\Au ");
    EXPECT_EQ(lyrics.back().text, "quet.");

    // The accompaniment: bass and chords on channels of their own, drums on channel 10.
    std::set<int> channels = {*ChannelsOf(melody).begin()};
    for (int slot : {3, 4}) {
        std::set<int> used = ChannelsOf(*song.GetTrack(slot));
        ASSERT_EQ(used.size(), 1u) << "track " << slot;
        EXPECT_FALSE(NoteOnTicks(*song.GetTrack(slot), *used.begin()).empty());
        EXPECT_NE(*used.begin(), 9);
        channels.insert(*used.begin());
    }
    EXPECT_EQ(channels.size(), 3u) << "melody, bass and chords on three channels";
    EXPECT_EQ(ChannelsOf(*song.GetTrack(5)), std::set<int>{9});
    EXPECT_FALSE(NoteOnTicks(*song.GetTrack(5), 9).empty());
    for (int key : {36, 42}) EXPECT_NE(song.FDrumKeyUse[key] & (1u << 9), 0u) << "key " << key;
}

}  // namespace
}  // namespace trovela::test
