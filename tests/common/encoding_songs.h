#pragma once

// Karaoke songs made from the lyric fixtures of tests/data/encodings: the same lyrics in
// several code pages, each with the UTF-8 text it must show as.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/read_stream.h"
#include "common/song_builder.h"

namespace trovela::test {

// The fixtures' names (file "<name>.txt" holds the lyrics, "<name>.expected" the UTF-8).
inline const std::vector<std::string>& EncodingFixtures() {
    static const std::vector<std::string> kNames = {
        "russian.cp1251", "polish.cp1250", "greek.cp1253",  "turkish.cp1254", "japanese.shift_jis",
        "chinese.gbk",    "chinese.big5",  "french.utf-8",  "german.cp850",   "price.cp1252",
        "german.cp1252",  "french.cp850",  "spanish.cp850", "spanish.cp1252",
    };
    return kNames;
}

inline std::string ReadEncodingFixture(const std::string& file) {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    std::ifstream in(std::string(folder ? folder : "tests/data") + "/encodings/" + file,
                     std::ios::binary);
    EXPECT_TRUE(in) << file;
    return test::ReadStream(in);
}

// The first line of a text (without its line end).
inline std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

inline std::string WithoutLineEnds(std::string text) {
    std::erase(text, '\n');
    std::erase(text, '\r');
    return text;
}

// A karaoke song singing `lyrics` as a karaoke file writes them: a title line ("@T") with
// the lyrics' first line, then one text event per word (its space kept), "/" before each new
// line, a quarter note apart.
inline TSongBuilder KaraokeSongOf(const std::string& lyrics) {
    TSongBuilder song(480);
    song.Tempo(0, 0, 500000).Text(1, 0, "@KMIDI KARAOKE FILE").Text(1, 0, "@T" + FirstLine(lyrics));
    std::string word;
    std::int32_t tick = 480;
    bool lineStart = true;
    const auto flush = [&] {
        if (word.empty()) return;
        song.Text(1, tick += 480, (lineStart ? "/" : "") + word);
        lineStart = false;
        word.clear();
    };
    for (char ch : lyrics) {
        if (ch == '\n') {
            flush();
            lineStart = true;
            continue;
        }
        word += ch;
        if (ch == ' ') flush();
    }
    flush();
    return song;
}

}  // namespace trovela::test
