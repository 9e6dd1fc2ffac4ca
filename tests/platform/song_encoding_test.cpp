#include "platform/song_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/read_stream.h"
#include "platform/text_encoding.h"

namespace trovela {
namespace {

std::string ReadFixture(const std::string& name) {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    std::ifstream in(std::string(folder ? folder : "tests/data") + "/encodings/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return test::ReadStream(in);
}

// A song's texts as its lyric events hold them: one word (with its space) or line end each.
std::vector<std::string> Syllables(const std::string& lyrics) {
    std::vector<std::string> texts;
    std::string word;
    for (char ch : lyrics) {
        word += ch;
        if (ch == ' ' || ch == '\n') {
            texts.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) texts.push_back(word);
    return texts;
}

// The rule before a song's encoding was decided: each syllable on its own.
std::string TextByText(const std::vector<std::string>& texts) {
    std::string out;
    for (std::string text : texts) {
        DetectOemText(text);
        out += SongTextToUtf8(text);
    }
    return out;
}

// The lyrics in each code page (written with Python's codecs, not the iconv that decodes
// them) and as the UTF-8 they must show as.
const struct {
    const char* fixture;
    const char* why;
} kSongs[] = {
    {"russian.cp1251", "Cyrillic"},
    {"polish.cp1250", "Central European"},
    {"greek.cp1253", "Greek (uchardet names its ISO page)"},
    {"turkish.cp1254", "Turkish (uchardet names its ISO page)"},
    {"japanese.shift_jis", "Japanese, two bytes a character"},
    {"chinese.gbk", "simplified Chinese"},
    {"chinese.big5", "traditional Chinese"},
    {"french.utf-8", "UTF-8"},
    {"german.cp850", "DOS: \"Straße\" is no \"Straáe\""},
    {"price.cp1252", "Windows: \"“5€”\" is no \"ô5Çö\""},
    // The same Western lyrics in both pages.
    {"german.cp1252", "German in Windows-1252"},
    {"french.cp850", "French in DOS 850"},
    {"spanish.cp850", "Spanish in DOS 850"},
    {"spanish.cp1252", "Spanish in Windows-1252"},
};

TEST(SongEncoding, SongsInTheirCodePagesShowTheirLyrics) {
    int correct = 0;
    int correctBefore = 0;
    for (const auto& song : kSongs) {
        const std::vector<std::string> texts = Syllables(ReadFixture(std::string(song.fixture) + ".txt"));
        const std::string expected = ReadFixture(std::string(song.fixture) + ".expected");
        const SongEncoding encoding = DetectSongEncoding(texts);
        std::string shown;
        for (const std::string& text : texts) shown += SongTextToUtf8(text, encoding);
        EXPECT_EQ(shown, expected) << song.why << " (taken as \"" << encoding.charset << "\")";
        correct += shown == expected;
        correctBefore += TextByText(texts) == expected;
    }
    const int total = static_cast<int>(std::size(kSongs));
    std::printf("songs shown right: %d of %d (text by text: %d of %d)\n", correct, total,
                correctBefore, total);
    RecordProperty("songs_shown_right", correct);
    RecordProperty("songs_shown_right_text_by_text", correctBefore);
}

TEST(SongEncoding, TheWesternPagesAreToldApartFromTheWholeSong) {
    // The two words of the issue, each inside its song: read text by text they come out
    // wrong, decided for the song they come out right.
    const struct {
        const char* fixture;
        const char* word;
        const char* textByText;
        const char* charset;
    } cases[] = {
        {"german.cp850", "Straße ", "Straáe ", "CP850"},
        {"price.cp1252", "“5€” ", "ô5Çö ", "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> texts = Syllables(ReadFixture(std::string(c.fixture) + ".txt"));
        const SongEncoding encoding = DetectSongEncoding(texts);
        EXPECT_EQ(encoding.charset, c.charset) << c.fixture;
        bool found = false;
        for (const std::string& text : texts) {
            if (SongTextToUtf8(text, encoding) != c.word) continue;
            found = true;
            EXPECT_EQ(TextByText({text}), c.textByText) << "the fault this decision fixes";
        }
        EXPECT_TRUE(found) << c.word << " in " << c.fixture;
    }
}

TEST(SongEncoding, WithoutAClearAnswerEachTextKeepsTheRuleItHadAlone) {
    const struct {
        std::vector<std::string> texts;
        const char* charset;
        const char* why;
    } cases[] = {
        {{}, "", "no text at all"},
        {{"Hello ", "world"}, "", "ASCII reads the same in every page"},
        // One DOS word alone: "ß" and "á" are both letters there, so nothing tells.
        {{"Stra\xE1" "e"}, "", "too little to tell DOS from Windows"},
        {{"d\xC3\xA9j\xC3\xA0 ", "vu"}, "UTF-8", "valid UTF-8 is UTF-8"},
    };
    for (const auto& c : cases) {
        const SongEncoding encoding = DetectSongEncoding(c.texts);
        EXPECT_EQ(encoding.charset, c.charset) << c.why;
        for (const std::string& text : c.texts)
            EXPECT_EQ(SongTextToUtf8(text, encoding), TextByText({text})) << c.why;
    }
    // A text that does not fit the song's encoding is not lost: it falls back to its own rule.
    const SongEncoding japanese{"SHIFT_JIS"};
    // (A lead byte without its second byte is no Shift-JIS.)
    EXPECT_EQ(SongTextToUtf8("caf\x81", japanese), TextByText({"caf\x81"}));
    EXPECT_EQ(SongTextToUtf8("caf\x81", japanese), "caf\xC3\xBC");
    // A four-byte form beyond U+10FFFF in a UTF-8 song: the converter passes it through, so
    // the text takes its own rule and still comes out as valid UTF-8.
    const SongEncoding utf8{"UTF-8"};
    const std::string beyond = SongTextToUtf8("\xF7\x97\x97\x97", utf8);
    EXPECT_TRUE(IsValidUtf8(beyond)) << beyond;
    EXPECT_EQ(beyond, TextByText({"\xF7\x97\x97\x97"}));
}

}  // namespace
}  // namespace trovela
