// A row's title and artist shown in the lists: read in the encoding the two give together, or
// in the one chosen for the file, as the karaoke window reads the song.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/encoding_songs.h"
#include "library/row_info.h"
#include "library/song_info_cache.h"
#include "library_fixtures.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"

namespace trovela {
namespace {

// The second line of a text.
std::string SecondLine(const std::string& text) {
    return test::FirstLine(text.substr(text.find('\n') + 1));
}

// What the list shows for a row's text.
std::string Shown(const std::string& rowText) {
    return SongTextToUtf8(rowText);
}

TEST(RowTexts, TitleAndArtistOfEverySongShowInTheirEncoding) {
    // The first two lines of each fixture as a title and an artist.
    int right = 0;
    int rightTextByText = 0;  // the rule before: each text on its own
    for (const std::string& fixture : test::EncodingFixtures()) {
        const std::string bytes = test::ReadEncodingFixture(fixture + ".txt");
        const std::string expected = test::ReadEncodingFixture(fixture + ".expected");
        std::string title = test::FirstLine(bytes);
        std::string artist = SecondLine(bytes);
        std::string oldTitle = title;
        std::string oldArtist = artist;
        DetectOemText(oldTitle);
        DetectOemText(oldArtist);
        rightTextByText += Shown(oldTitle) == test::FirstLine(expected) &&
                           Shown(oldArtist) == SecondLine(expected);
        DecodeRowTexts(title, artist, "");
        const bool ok =
            Shown(title) == test::FirstLine(expected) && Shown(artist) == SecondLine(expected);
        EXPECT_TRUE(ok) << fixture << ": " << Shown(title) << " / " << Shown(artist);
        right += ok;
    }
    std::printf("rows shown right: %d of %zu (text by text: %d)\n", right,
                test::EncodingFixtures().size(), rightTextByText);
    RecordProperty("rows_shown_right", right);
}

TEST(RowTexts, ShortWesternTitlesKeepTheirReading) {
    // Texts as rows always held them: Windows-1252 as it is, DOS converted, UTF-8 kept.
    const struct {
        const char* title;
        const char* artist;
        const char* titleShown;
        const char* artistShown;
    } cases[] = {
        {"Caf\xE9", "Ren\xE9", "Café", "René"},
        {"Se\xF1or", "Los Ni\xF1os", "Señor", "Los Niños"},
        {"\x93"
         "5\x80\x94",
         "Band", "“5€”", "Band"},  // once mistaken for DOS text
        {"Stra\xE1"
         "e",
         "Gr\x81\xE1"
         "e",
         "Straße", "Grüße"},  // DOS, decided from both
        {"Caf\x82", "Artist", "Café", "Artist"},
        {"Déjà vu", "Zoé", "Déjà vu", "Zoé"},
        {"Plain", "Ascii", "Plain", "Ascii"},
    };
    for (const auto& c : cases) {
        std::string title = c.title;
        std::string artist = c.artist;
        DecodeRowTexts(title, artist, "");
        EXPECT_EQ(Shown(title), c.titleShown) << c.titleShown;
        EXPECT_EQ(Shown(artist), c.artistShown) << c.artistShown;
    }
}

TEST(RowTexts, TheEncodingChosenForTheFileWinsInTheLists) {
    test::ScratchDir scratch;
    const std::string bytes = test::ReadEncodingFixture("polish.cp1250.txt");
    const std::string expected = test::ReadEncodingFixture("polish.cp1250.expected");
    const auto path = scratch / "song.kar";
    test::WriteFile(path, test::KarFile(test::FirstLine(bytes), SecondLine(bytes)));
    SongInfoCache cache((scratch / "cache").string());
    const TKItem entry = TKItem::FromPath(path.string());

    EXPECT_EQ(Shown(ReadRowInfo(entry, &cache).title), test::FirstLine(expected));
    ASSERT_TRUE(cache.StoreEncoding(path.string(), "", "WINDOWS-1251"));
    // Read again (from the cache now): the choice applies to the kept bytes.
    const RowInfo chosen = ReadRowInfo(entry, &cache);
    EXPECT_TRUE(chosen.fromCache);
    const std::string asCyrillic =
        SongTextToUtf8(test::FirstLine(bytes), SongEncoding{"WINDOWS-1251"});
    EXPECT_EQ(Shown(chosen.title), asCyrillic);
    EXPECT_NE(asCyrillic, test::FirstLine(expected));
    // The file on disk is left as it was.
    EXPECT_EQ(test::ReadBytes(path), test::KarFile(test::FirstLine(bytes), SecondLine(bytes)));
}

}  // namespace
}  // namespace trovela
