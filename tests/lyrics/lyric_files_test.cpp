// The lyric files of MP3 and Ogg songs: LRC (with enhanced word tags), KOK in both forms,
// the Lyrics3 tag inside MP3 files, and the search for them beside the song.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/tool_runner.h"
#include "lyrics/kok_reader.h"
#include "lyrics/lrc_reader.h"
#include "lyrics/lyric_entries.h"
#include "lyrics/lyrics3_reader.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/text_lyrics_reader.h"

namespace trovela {
namespace {

using test::ScratchDir;
using Timed = std::vector<std::pair<std::string, std::int32_t>>;

Timed TextsAndTimes(const TLyricEntries& entries) {
    Timed out;
    for (const XList& e : entries.Items) out.emplace_back(e.Text, e.Time);
    return out;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
    test::WriteBytes(path, Bytes(text));
}

// A lone number is seconds, so "83" gives 83,000; two colons mean hours, so 01:02:03 is 3,600 +
// 120 + 3 seconds. The fraction is scaled by its digits: .5 and .50 both add 500 ms, .234 adds
// 234. Empty and negative tags give 0, and a time too large for 32 bits stops at 2,147,483,647.
TEST(LrcReader, TimeTagsAsFilesWriteThem) {
    const struct {
        const char* tag;
        std::int32_t ms;
    } cases[] = {
        {"00:12.50", 12'500},
        {"01:30.00", 90'000},
        {"01:23.45", 83'450},
        {"01:02:03", 3'723'000},
        {"83", 83'000},
        {"1:02.5", 62'500},
        {"00:01.234", 1'234},
        {"00:01,5", 1'500},
        {"", 0},
        {"-5", 0},
        {"99999999999:00", 2'147'483'647},
    };
    for (const auto& c : cases) EXPECT_EQ(LrcTimeMs(c.tag), c.ms) << c.tag;
}

TEST(LrcReader, SeveralTimeTagsOnALineAndEntriesKeptInTimeOrder) {
    // Chorus has two tags and so becomes two entries, at 12,500 and 90,000. Equal times keep file
    // order, which puts it before "Same time, after". A tag without text gives a single space, and
    // the untagged line gives no entry.
    TLyricEntries entries;
    ASSERT_TRUE(
        ReadLrcText("[ar:Name]\n[ti:The Song]\n[al:Album]\n"
                    "[01:30.00][00:12.50]Chorus\n"
                    "[00:05.00]First\n"
                    "[00:20.00]\n"
                    "no tags here\n"
                    "[00:12.50]Same time, after\n",
                    entries));
    EXPECT_EQ(TextsAndTimes(entries), (Timed{{"First", 5'000},
                                             {"Chorus", 12'500},
                                             {"Same time, after", 12'500},
                                             {" ", 20'000},
                                             {"Chorus", 90'000}}));
    EXPECT_EQ(entries.Artist, "Name");
    EXPECT_EQ(entries.Title, "The Song");
    EXPECT_FALSE(entries.HasBy);
    // A text without a single time tag gives nothing.
    TLyricEntries none;
    EXPECT_FALSE(ReadLrcText("just words\n[ar:Someone]\n", none));
    EXPECT_TRUE(none.Items.empty());
}

TEST(LrcReader, EnhancedWordTagsGiveEachWordItsStart) {
    TLyricEntries entries;
    ASSERT_TRUE(
        ReadLrcText("[00:10.00]<00:10.00>Hel<00:10.40>lo <00:11.00>world<00:12.00>\n"
                    "[00:20.00][00:40.00]<00:20.00>Re<00:20.50>peat\n",
                    entries));
    // The word tags of the second line fit its first line tag, 20 s. For the 40 s tag they move by
    // the difference, so 20.5 s becomes 40.5 s. The closing <00:12.00> has no text after it and
    // adds no entry.
    EXPECT_EQ(TextsAndTimes(entries), (Timed{{"Hel", 10'000},
                                             {"lo ", 10'400},
                                             {"world", 11'000},
                                             {"Re", 20'000},
                                             {"peat", 20'500},
                                             {"Re", 40'000},
                                             {"peat", 40'500}}));
    // Only the first word of a line starts a line.
    std::vector<bool> starts;
    for (const XList& e : entries.Items) starts.push_back(e.LineStart);
    EXPECT_EQ(starts, (std::vector<bool>{true, false, false, true, false, true, false}));

    // Built into the timeline: one line of three syllables, each ending where the next starts.
    TLyricTimeline timeline;
    // Chain[0] is the empty line break, so entry 2 sits at timeline index 3. The last start,
    // 40,500, plus 2,000 gives the final end.
    ASSERT_TRUE(BuildFromEntries(entries.Items, TEntryBuild::Lines, "", timeline));
    ASSERT_GE(timeline.Count(), 4);
    EXPECT_EQ(timeline.Chain[0].Text, "");
    EXPECT_TRUE(timeline.Chain[1].Text == "Hel" && timeline.Chain[1].EndTime == 10'400);
    EXPECT_TRUE(timeline.Chain[2].Text == "lo " && timeline.Chain[2].EndTime == 11'000);
    EXPECT_EQ(entries.Items[2].TimelineIndex, 3);
    EXPECT_EQ(timeline.Chain.back().EndTime, 42'500);  // the last one lasts 2 s
}

TEST(LrcReader, ByteOrderMarksLineEndsOffsetAndVeryLongLines) {
    const std::string longText(100'000, 'a');
    // The offset takes 1,000 to 500 and 3,000 to 2,500. CR LF is mixed with a lone CR, which must
    // end the long line too, and the byte order mark must not hide the first tag.
    TLyricEntries entries;
    ASSERT_TRUE(
        ReadLrcText("\xEF\xBB\xBF[offset:+500]\r\n[00:01.00]Caf\xC3\xA9\r\n"
                    "[00:03.00]" +
                        longText + "\r" + "[00:04.00]after\r\n",
                    entries));
    // The offset shows every line half a second earlier; the long line stays one line.
    EXPECT_EQ(TextsAndTimes(entries),
              (Timed{{"Caf\xC3\xA9", 500}, {longText, 2'500}, {"after", 3'500}}));

    // A UTF-16 file reads as UTF-8.
    const std::string utf16(
        "\xFF\xFE[\0"
        "0\0"
        "1\0"
        "]\0"
        "\xE9\0"
        "t\0"
        "\xE9\0",
        16);
    // The length 16 above keeps the zero bytes; without it the string would end after "[". The
    // literal is split because \0 followed by a digit would be read as one octal escape. [01] has
    // no colon and means one second.
    TLyricEntries wide;
    ASSERT_TRUE(ReadLrcText(utf16, wide));
    EXPECT_EQ(TextsAndTimes(wide), (Timed{{"\xC3\xA9t\xC3\xA9", 1'000}}));
}

TEST(KokReader, TextPairsInFileOrderWithALineEndAfterEachLine) {
    // File order is needed because times can go back: "wor" at 500 is raised to the first entry's
    // 1,500, still before the line end at 2,200. Each line end comes 200 ms after its line's last
    // entry: 2,000 + 200 and 3,250 + 200.
    TLyricEntries entries(TEntryOrder::FileOrder);
    ASSERT_EQ(ReadKokFile(Bytes("Hel;1,5;lo;2;\r\nwor;0,5;ld;3.25;bad;x;ignored;4;\n"), entries),
              TKokKind::Text);
    // A time smaller than the first entry's is raised to it; a time that is no number ends
    // the line.
    EXPECT_EQ(TextsAndTimes(entries), (Timed{{"Hel", 1'500},
                                             {"lo", 2'000},
                                             {"\n", 2'200},
                                             {"wor", 1'500},
                                             {"ld", 3'250},
                                             {"\n", 3'450}}));
    // Building changes Items as well: six entries become four, with LineEnd set on "lo" and "ld".
    // The chain gets an empty element after each line.
    TLyricTimeline timeline;
    ASSERT_TRUE(
        BuildFromEntries(entries.Items, TEntryBuild::Syllables, kKokTextLineMarks, timeline));
    // The line-end entries go; the syllables before them end their lines.
    ASSERT_EQ(entries.Items.size(), 4u);
    EXPECT_TRUE(entries.Items[1].LineEnd);
    EXPECT_TRUE(entries.Items[3].LineEnd);
    std::vector<std::string> texts;
    for (const IChain& e : timeline.Chain) texts.push_back(e.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Hel", "lo", "", "wor", "ld", ""}));

    TLyricEntries none(TEntryOrder::FileOrder);
    EXPECT_EQ(ReadKokFile(Bytes("no pairs at all\n;;\n"), none), TKokKind::None);
}

// Lays out ten zero bytes, the count, two more bytes and the signature, then each entry as time,
// text length and text, integers low byte first. The count is a parameter so that a test can state
// fewer entries than it writes.
std::vector<std::uint8_t> Kdt(const std::vector<std::pair<std::uint32_t, std::string>>& items,
                              std::uint32_t count) {
    std::vector<std::uint8_t> out(10, 0);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(count >> shift));
    out.push_back(5);
    out.push_back(0);
    for (char c : std::string("KDT01")) out.push_back(static_cast<std::uint8_t>(c));
    for (const auto& [time, text] : items) {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(time >> shift));
        out.push_back(static_cast<std::uint8_t>(text.size()));
        out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

TEST(KokReader, KdtEntriesWithSlashAndBackslashLineMarks) {
    // The stated count of 4 leaves out the fifth entry. The slash ends its line and shows as a
    // space, so "lo/" becomes "lo ", while the lone backslash ends the line of "next" without
    // adding text.
    TLyricEntries entries(TEntryOrder::FileOrder);
    ASSERT_EQ(
        ReadKokFile(
            Kdt({{1000, "Hel"}, {1500, "lo/"}, {2500, "next"}, {3000, "\\"}, {4000, "not read"}},
                4),
            entries),
        TKokKind::Kdt);
    TLyricTimeline timeline;
    ASSERT_TRUE(BuildFromEntries(entries.Items, TEntryBuild::Syllables, kKdtLineMarks, timeline));
    std::vector<std::string> texts;
    for (const IChain& e : timeline.Chain) texts.push_back(e.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Hel", "lo ", "", "next", ""}));
    EXPECT_EQ(timeline.Chain[2].StartTime, 1500);

    // A truncated entry keeps what is there; a signature other than KDT is no KDT.
    auto cut = Kdt({{1000, "abcdef"}}, 1);
    // Three of the six text bytes go while the stored length still says 6, so reading has to stop
    // at the end of the data.
    cut.resize(cut.size() - 3);
    TLyricEntries partial(TEntryOrder::FileOrder);
    EXPECT_EQ(ReadKokFile(cut, partial), TKokKind::Kdt);
    EXPECT_EQ(TextsAndTimes(partial), (Timed{{"abc", 1000}}));
    auto other = Kdt({{1000, "x"}}, 1);
    // Offset 16 is the K of the signature, after 10 + 4 + 2 bytes.
    other[16] = 'X';
    TLyricEntries none(TEntryOrder::FileOrder);
    EXPECT_FALSE(ReadKdt(other, none));
}

// An MP3 file's end: audio, then a Lyrics3 v2.00 block of `fields`, then an ID3v1 tag.
std::vector<std::uint8_t> Mp3WithLyrics3(const std::string& fields, bool brokenSize = false) {
    std::string out(300, '\xFF');
    // The size covers LYRICSBEGIN and the fields, but neither the six digits nor the closing
    // LYRICS200. A broken size is one too large, so counting back by it misses the start by one
    // byte.
    const std::string block = "LYRICSBEGIN" + fields;
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", block.size() + (brokenSize ? 1 : 0));
    out += block + size + "LYRICS200";
    std::string tag = "TAG";
    tag.resize(128, ' ');
    out += tag;
    return Bytes(out);
}

// A three-letter id, five length digits and the value: Field("ETT", "Title") gives ETT00005Title.
std::string Field(const char* id, const std::string& value) {
    char length[8];
    std::snprintf(length, sizeof length, "%05zu", value.size());
    return std::string(id) + length + value;
}

TEST(Lyrics3Reader, TheLyricsFieldIsReadAsLrcAndTheTitleFieldsAsHeaders) {
    const auto file =
        Mp3WithLyrics3(Field("IND", "11") + Field("ETT", "Title") + Field("EAR", "Artist") +
                       Field("EAL", "Album") + Field("LYR", "[00:05]Hello\r\n[00:07.50]World\r\n"));
    EXPECT_TRUE(HasLyrics3(file));
    TLyricEntries entries;
    ASSERT_TRUE(ReadLyrics3(file, entries));
    EXPECT_EQ(TextsAndTimes(entries), (Timed{{"Hello", 5'000}, {"World", 7'500}}));
    EXPECT_EQ(entries.Title, "Title");
    EXPECT_EQ(entries.Artist, "Artist");
    EXPECT_EQ(entries.By, "Album");

    // Any failed check: no lyrics.
    const auto wrongSize = Mp3WithLyrics3(Field("LYR", "[00:05]Hello"), true);
    auto noId3 = Mp3WithLyrics3(Field("LYR", "[00:05]Hello"));
    // The byte 128 from the end is the T of TAG, so the ID3v1 tag is no longer recognised.
    noId3[noId3.size() - 128] = 'X';
    // The block's own size is right here, but the field claims 99,999 bytes and runs past the
    // block. It stays out of the loop below, which also expects HasLyrics3 to be false.
    const auto fieldTooLong = Mp3WithLyrics3("LYR99999[00:05]Hello");
    // The cast makes both pointers the same const type, as a braced list in a range-for needs;
    // noId3 itself is not const because a byte was changed.
    for (const std::vector<std::uint8_t>* bad :
         {&wrongSize, static_cast<const std::vector<std::uint8_t>*>(&noId3)}) {
        TLyricEntries none;
        EXPECT_FALSE(HasLyrics3(*bad));
        EXPECT_FALSE(ReadLyrics3(*bad, none));
    }
    TLyricEntries none;
    EXPECT_FALSE(ReadLyrics3(fieldTooLong, none));
    EXPECT_TRUE(none.Items.empty());
}

TEST(LyricFileSearch, TxtBeforeLrcBeforeKokBeforeTheTagWithoutRegardToCase) {
    ScratchDir dir;
    // The sources are added from lowest to highest rank, so each new file has to win over those
    // already there. SONG.KOK and song.TXT differ from Song.mp3 in case, so finding them depends
    // on a search that ignores it.
    const std::string song = (dir / "Song.mp3").string();
    test::WriteBytes(song, Mp3WithLyrics3(Field("LYR", "[00:09]From the tag")));
    EXPECT_EQ(FindMp3Lyrics(song).Source, TLyricSource::Lyrics3);
    EXPECT_TRUE(HasLyrics(song));

    WriteText(dir / "SONG.KOK", "Hel;1,5;lo;2;\n");
    EXPECT_EQ(FindMp3Lyrics(song).Source, TLyricSource::KokText);
    WriteText(dir / "Song.lrc", "[00:01]From the lrc\n");
    const TMp3LyricSource lrc = FindMp3Lyrics(song);
    EXPECT_EQ(lrc.Source, TLyricSource::Lrc);
    EXPECT_EQ(TextsAndTimes(lrc.Entries), (Timed{{"From the lrc", 1'000}}));

    // A ".txt" without time tags gives no lyrics, and the search ends there.
    WriteText(dir / "song.TXT", "plain words\n");
    const TMp3LyricSource txt = FindMp3Lyrics(song);
    EXPECT_EQ(txt.Source, TLyricSource::None);
    // The path is reported although no lyrics were read from it.
    EXPECT_EQ(txt.Path, (dir / "song.TXT").string());

    // An Ogg song has no Lyrics3 tag to fall back on.
    const std::string ogg = (dir / "other.ogg").string();
    test::WriteBytes(ogg, Mp3WithLyrics3(Field("LYR", "[00:09]x")));
    EXPECT_EQ(FindMp3Lyrics(ogg).Source, TLyricSource::None);
    EXPECT_FALSE(HasLyrics((dir / "missing.mp3").string()));
}

TEST(TextLyricsReader, LinesEndAtLfCrLfOrCrAndAreReadWhole) {
    // CR LF counts as one end, or an empty line would follow "a". The two LFs after "c" do give an
    // empty line, and "last" needs no line end.
    const std::string text = "a\r\nb\rc\n\nlast";
    const auto lines = SplitTextLines(text);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"a", "b", "c", "", "last"}));
}

}  // namespace
}  // namespace trovela
