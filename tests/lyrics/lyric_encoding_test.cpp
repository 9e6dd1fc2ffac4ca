// A timeline's encoding decided from all its texts and drawn by the page model: elements,
// title lines and chords read in one encoding, decided again when the texts change, and the
// user's choice above the decision.
#include "lyrics/lyric_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/encoding_songs.h"
#include "lyrics/fixed_text_measure.h"
#include "lyrics/page_layout.h"

namespace trovela {
namespace {

// One word (with its space) or line of the text each; line ends dropped.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (ch != '\n') word += ch;
        if ((ch == ' ' || ch == '\n') && !word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

class LyricEncodingTest : public testing::Test {
  protected:
    void SetUp() override { timeline.KeepSongBytes = true; }

    // The fixture's words as timed syllables, as a window that keeps the song's bytes gets them.
    void Load(const std::string& fixture) {
        timeline.ClearLyrics();
        layout.Clear();
        std::int32_t tick = 100;
        for (const std::string& word : Words(test::ReadEncodingFixture(fixture + ".txt")))
            timeline.AddTimedSyllable(word, tick += 100);
    }
    std::string Shown() {
        std::string all;
        for (int i = 0; i < timeline.Count(); ++i) all += layout.DisplayText(i);
        return all;
    }

    TLyricTimeline timeline;
    TTimelineEncoding encoding;
    test::TFixedTextMeasure measure;
    TPageLayout layout{timeline, measure};
};

TEST_F(LyricEncodingTest, DecidedOnceFromAllTheTextsAgainWhenTheyChangeAndAChoiceWins) {
    Load("russian.cp1251");
    const std::string russian =
        test::WithoutLineEnds(test::ReadEncodingFixture("russian.cp1251.expected"));
    EXPECT_TRUE(encoding.Update(timeline));
    EXPECT_EQ(timeline.Encoding.charset, "WINDOWS-1251");
    EXPECT_EQ(Shown(), russian);
    EXPECT_FALSE(encoding.Update(timeline)) << "nothing changed, nothing to do";

    // The next song: cleared, other texts, another encoding.
    Load("german.cp850");
    EXPECT_EQ(timeline.Encoding.charset, "") << "cleared with its texts";
    EXPECT_TRUE(encoding.Update(timeline));
    EXPECT_EQ(timeline.Encoding.charset, "CP850");
    const std::string german =
        test::WithoutLineEnds(test::ReadEncodingFixture("german.cp850.expected"));
    EXPECT_EQ(Shown(), german) << "texts kept from the last song's encoding are drawn again";

    // The user's choice wins over the decision, which is still known; "" goes back to it.
    encoding.SetChoice("WINDOWS-1252");
    EXPECT_TRUE(encoding.Update(timeline));
    EXPECT_EQ(timeline.Encoding.charset, "WINDOWS-1252");
    EXPECT_EQ(encoding.Detected().charset, "CP850");
    EXPECT_NE(Shown(), german);
    encoding.SetChoice("");
    EXPECT_TRUE(encoding.Update(timeline));
    EXPECT_EQ(Shown(), german);
}

TEST_F(LyricEncodingTest, TitleLinesAndChordsAreReadInTheSongsEncoding) {
    const struct {
        const char* fixture;
    } cases[] = {{"russian.cp1251"}, {"japanese.shift_jis"}, {"greek.cp1253"}, {"german.cp850"}};
    for (const auto& c : cases) {
        const std::string fixture = c.fixture;
        Load(fixture);
        const std::string bytes = test::ReadEncodingFixture(fixture + ".txt");
        const std::string expected = test::ReadEncodingFixture(fixture + ".expected");
        timeline.TitleLines = {test::FirstLine(bytes), "", "", "", ""};
        // Chords in the song's own letters (as text events beside the lyrics give them).
        const std::vector<std::string> words = Words(bytes);
        const std::vector<std::string> shownWords = Words(expected);
        timeline.Chords = {words[1], words[2]};
        timeline.ChordPosition = 0;
        encoding.Update(timeline);

        const auto title = layout.LayOutTitlePage(test::DefaultPage(TKaraOptions{}), 800);
        EXPECT_EQ(title[0].Text, test::FirstLine(expected)) << fixture;
        const auto chords = layout.LayOutChordRow(test::DefaultPage(TKaraOptions{}));
        EXPECT_EQ(chords[0].Text, shownWords[1] + " ") << fixture;
        EXPECT_EQ(chords[1].Text, shownWords[2] + " ") << fixture;
    }
}

}  // namespace
}  // namespace trovela
