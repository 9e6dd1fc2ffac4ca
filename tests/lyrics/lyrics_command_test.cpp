// trovela-midi lyrics, run as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/tool_runner.h"
#include "common/read_stream.h"
#include "common/song_builder.h"

namespace trovela {
namespace {

using trovela::test::RunTool;
using trovela::test::ScratchDir;
using trovela::test::WriteBytes;

TEST(LyricsCommand, PrintsTheTimelineChordsMarkersAndChannelOfASmallSong) {
    ScratchDir scratch;
    const auto path = scratch / "little song.kar";
    WriteBytes(path, test::TSongBuilder(480)
                         .Tempo(0, 0, 500000)
                         .Text(1, 0, "@TLittle \"song\"")
                         .Text(1, 0, "@TCaf\xE9")
                         .Text(1, 480, "\\Hel")
                         .Text(1, 720, "lo\\x")
                         .Text(1, 900, "%Am")  // a chord: text events are the lyrics here
                         .Text(1, 1920, "/bye")
                         .Build());
    // The song's file name contains a space, so the path has to reach the tool as one argument.
    const auto result = RunTool(TROVELA_MIDI_EXE, {"lyrics", path.string()}, scratch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Header text events give the caption; at 500 ms a quarter, tick 480 is at 500 ms.
    EXPECT_EQ(result.out,
              "caption \"Little \\\"song\\\"   Caf\xC3\xA9\"\n"
              "title 1 \"Little \\\"song\\\"\"\n"
              "title 2 \"Caf\xC3\xA9\"\n"
              "title 3 \"\"\n"
              "title 4 \"\"\n"
              "title 5 \"\"\n"
              "elements 6\n"
              "  0 0 0 0 1 -1 \"\"\n"
              "  1 0 0 0 1 -1 \"\"\n"
              "  2 480 720 500 0 -1 \"Hel\"\n"
              "  3 720 1296 750 0 -1 \"lo\\\\x\"\n"
              "  4 720 0 750 1 0 \"\"\n"
              "  5 1920 2496 2000 0 0 \"bye\"\n"
              "chords 1\n"
              "  0 \"%Am\"\n"
              "synchro-markers 5\n"
              "  480 on\n"
              "  720 on\n"
              "  1296 off\n"
              "  1920 on\n"
              "  2496 off\n"
              "chord-markers 1\n"
              "  900 0 720\n"
              "lyric-channel 4\n");
}

TEST(LyricsCommand, TheDelayMovesEveryMarkerButNotTheTimeline) {
    ScratchDir scratch;
    const auto plain = RunTool(TROVELA_MIDI_EXE, {"lyrics", TROVELA_DEMO_SONG_FILE}, scratch);
    // "-30" begins with a dash and still has to be taken as the value of --delay, not as another
    // option.
    const auto late =
        RunTool(TROVELA_MIDI_EXE, {"lyrics", "--delay", "-30", TROVELA_DEMO_SONG_FILE}, scratch);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(late.exitCode, 0) << late.err;
    // The cut runs from the marker heading to the end of the output, so chord markers and the
    // lyric channel are included. Without the heading, find gives npos and substr throws, which
    // fails the test.
    const auto markers = [](const std::string& out) {
        return out.substr(out.find("synchro-markers"));
    };
    const auto timeline = [](const std::string& out) {
        return out.substr(0, out.find("synchro-markers"));
    };
    EXPECT_EQ(timeline(plain.out), timeline(late.out));
    // The line ends around the text make it match a whole row, so a longer number ending in 3840
    // cannot pass. With the delay the same marker stands at 3840 - 30 = 3810.
    EXPECT_NE(plain.out.find("\n  3840 on\n"), std::string::npos);
    EXPECT_NE(late.out.find("\n  3810 on\n"), std::string::npos);
    EXPECT_NE(markers(plain.out), markers(late.out));
}

TEST(LyricsCommand, TheDemoSongShowsItsTitleAndItsFirstSyllable) {
    ScratchDir scratch;
    const auto result = RunTool(TROVELA_MIDI_EXE, {"lyrics", TROVELA_DEMO_SONG_FILE}, scratch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The three
    // spaces at the end are the separator before a further title line.
    EXPECT_EQ(result.out.rfind("caption \"Au clair de la lune   ", 0), 0u);
    // Two bars of introduction at 100 beats a minute: the first syllable comes at 4.8 s.
    EXPECT_NE(result.out.find("  2 3840 4320 4800 0 -1 \"Au \"\n"), std::string::npos);
}

// Exit code 2 stands for a wrong command line and 1 for a file that cannot be used. The option
// cases name a file that would itself give 1, so their 2 shows that the argument error is what
// gets reported.
TEST(LyricsCommand, BadArgumentsAndUnreadableFilesFailWithTheirExitCodes) {
    ScratchDir scratch;
    const auto notMidi = scratch / "text.kar";
    WriteBytes(notMidi, {'h', 'e', 'l', 'l', 'o'});
    struct TCase {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    const TCase cases[] = {
        {"no file", {"lyrics"}, 2},
        {"two files", {"lyrics", "a.kar", "b.kar"}, 2},
        {"delay without value", {"lyrics", notMidi.string(), "--delay"}, 2},
        {"delay not a number", {"lyrics", "--delay", "soon", notMidi.string()}, 2},
        {"delay out of range", {"lyrics", "--delay", "20000", notMidi.string()}, 2},
        {"unknown option", {"lyrics", "--fast", notMidi.string()}, 2},
        {"missing file", {"lyrics", (scratch / "none.kar").string()}, 1},
        {"not a MIDI file", {"lyrics", notMidi.string()}, 1},
    };
    // A failed run must leave standard output empty and put its message on standard error.
    for (const auto& c : cases) {
        const auto result = RunTool(TROVELA_MIDI_EXE, c.args, scratch);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_NE(result.err, "") << c.name;
    }
}

// The lyric file is found although its name differs from the song's in case, both in the stem and
// in the extension. Times are already milliseconds here, so start and millisecond columns agree.
// "Hel" ends where "lo" starts, and "lo", with nothing after it, lasts 2000 ms, from 2000 to 4000.
TEST(LyricsCommand, AnMp3SongShowsItsLyricFileInMilliseconds) {
    ScratchDir scratch;
    const auto song = scratch / "Song.mp3";
    // These bytes are no playable audio: the command has to succeed from the name and the lyric
    // file alone.
    WriteBytes(song, std::vector<std::uint8_t>(64, 0xFF));
    // The text opens with a UTF-8 byte order mark and has CR LF line ends; neither may show up in
    // the titles or syllables.
    const std::string lrc = "\xEF\xBB\xBF[ti:Title]\r\n[00:01.50]<00:01.50>Hel<00:02.00>lo\r\n";
    WriteBytes(scratch / "song.LRC", std::vector<std::uint8_t>(lrc.begin(), lrc.end()));
    const auto result = RunTool(TROVELA_MIDI_EXE, {"lyrics", song.string()}, scratch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "caption \"Song\"\n"
              "title 1 \"Song\"\n"
              "title 2 \"Title\"\n"
              "title 3 \"\"\n"
              "title 4 \"\"\n"
              "title 5 \"\"\n"
              "source lrc\n"
              "elements 3\n"
              "  0 0 0 0 1 -1 \"\"\n"
              "  1 1500 2000 1500 0 -1 \"Hel\"\n"
              "  2 2000 4000 2000 0 -1 \"lo\"\n"
              "chords 0\n");

    // Without a lyric file: no lyrics, and a delay is refused (it counts MIDI ticks).
    const auto quiet = scratch / "quiet.ogg";
    // This song lies in the same folder as song.LRC, so the result also shows that a lyric file
    // with another name is not picked up.
    WriteBytes(quiet, std::vector<std::uint8_t>(64, 0));
    const auto none = RunTool(TROVELA_MIDI_EXE, {"lyrics", quiet.string()}, scratch);
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("source none\nelements 0\n"), std::string::npos) << none.out;
    EXPECT_EQ(
        RunTool(TROVELA_MIDI_EXE, {"lyrics", "--delay", "5", quiet.string()}, scratch).exitCode, 2);
}

TEST(LyricsCommand, AMidiSongWithATxkFileBesideItSingsItsWords) {
    ScratchDir scratch;
    const auto midi = scratch / "tune.mid";
    WriteBytes(midi, test::TSongBuilder(480)
                         .Tempo(0, 0, 500000)
                         .Note(1, 480, 1, 60, 100, 240)
                         .Note(1, 960, 1, 62, 100, 240)
                         .Build());
    // The first two lines become the caption, "#tc=2" names the melody channel counted from 1
    // (index 1 in the notes above), and the hyphen splits the syllables. Each syllable takes one
    // note's time: "la" runs from 480 to 480 + 240 = 720, so it ends with its note and not at the
    // next syllable.
    const std::string txk = "Tune\nSinger\n#tc=2\nla-lo\n";
    WriteBytes(scratch / "tune.txk", std::vector<std::uint8_t>(txk.begin(), txk.end()));
    // Naming the song or the text file must give the same result, so each of the pair has to lead
    // to the other.
    for (const auto& path : {midi, scratch / "tune.txk"}) {
        const auto result = RunTool(TROVELA_MIDI_EXE, {"lyrics", path.string()}, scratch);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("caption \"Tune   Singer\"\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("elements 3\n"
                                  "  0 0 0 0 1 -1 \"\"\n"
                                  "  1 480 720 500 0 -1 \"la\"\n"
                                  "  2 960 1200 1000 0 -1 \"lo\"\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("synchro-markers 4\n  480 on\n  720 off\n  960 on\n  1200 off\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("lyric-channel 2\n"), std::string::npos) << result.out;
    }
}

TEST(LyricsCommand, PrintsTheSyllablesInTheEncodingOfTheWholeSong) {
    // Lyrics in a code page (tests/data/encodings), one text event per word: the words come
    // out as the song's language, not as Windows-1252 or DOS guesses word by word.
    const struct {
        // The expected words are UTF-8 and begin with the opening quote of the printed text, so
        // each must stand at the start of an element.
        const char* fixture;
        const char* words[3];
    } cases[] = {
        {"russian.cp1251", {"\"Над ", "\"звёзды ", "\"всё, "}},
        {"german.cp850", {"\"Über ", "\"Straße ", "\"grüßt "}},
        {"price.cp1252", {"\"“5€” ", "\"für ", "\"„gut“ "}},
        {"chinese.big5", {"\"河上安靜的夜晚，", "\"我們歌唱，風兒撫平", "\"觸動記憶的一切。"}},
    };
    ScratchDir scratch;
    for (const auto& c : cases) {
        // getenv gives null when the variable is not set, and a std::string must not be built from
        // null.
        const char* folder = std::getenv("TROVELA_TEST_DATA");
        std::ifstream in(std::string(folder ? folder : "") + "/encodings/" + c.fixture + ".txt",
                         std::ios::binary);
        ASSERT_TRUE(in) << c.fixture;
        const std::string lyrics = test::ReadStream(in);
        test::TSongBuilder song(480);
        song.Tempo(0, 0, 500000).Text(1, 0, "@KMIDI KARAOKE FILE").Text(1, 0, "@TSong");
        std::string word = "\\";  // the first word starts a paragraph
        std::int32_t tick = 480;
        // Words are cut after each space, which stays with the word, and a line end adds a "/"
        // event. "ab cd\n" gives "\ab " at 720, "cd" at 960 and "/" at 1200. Cutting by bytes does
        // not split Big5 characters, since their second byte is never below 0x40.
        for (char ch : lyrics) {
            if (ch == '\n') {
                // A space just before the line end has already emptied the word; the check avoids
                // writing an empty text event.
                if (!word.empty()) song.Text(1, tick += 240, word);
                song.Text(1, tick += 240, "/");
                word.clear();
                continue;
            }
            word += ch;
            if (ch == ' ') {
                song.Text(1, tick += 240, word);
                word.clear();
            }
        }
        const auto path = scratch / (std::string(c.fixture) + ".kar");
        WriteBytes(path, song.Build());
        const auto result = RunTool(TROVELA_MIDI_EXE, {"lyrics", path.string()}, scratch);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const char* expected : c.words)
            EXPECT_NE(result.out.find(expected), std::string::npos)
                << c.fixture << ": " << expected << "\n" << result.out;
    }
}

}  // namespace
}  // namespace trovela
