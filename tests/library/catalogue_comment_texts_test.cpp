// A catalogue's comment rows shown in the lists: the comments of one catalogue read together
// in the code page they give (or the one chosen for the catalogue file), as a song's texts are.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding_songs.h"
#include "library/catalogue_file.h"
#include "library/jbk_file.h"
#include "library_fixtures.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"

namespace trovela {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// What the list shows for each comment row.
std::vector<std::string> ShownComments(const std::vector<SongRow>& rows) {
    std::vector<std::string> shown;
    for (const SongRow& row : rows)
        if (row.IsComment()) shown.push_back(SongTextToUtf8(row.Column(kColumnTitle)));
    return shown;
}

class CatalogueComments : public ::testing::Test {
  protected:
    test::ScratchDir dir_;

    // The same comments as a ".cat" list ("@" lines) and as a ".jbk" catalogue's comment rows.
    std::string WriteCat(const std::string& name, const std::vector<std::string>& comments) {
        std::string text;
        for (const std::string& comment : comments) text += "@" + comment + "\r\n";
        test::WriteText(dir_ / name, text);
        return (dir_ / name).string();
    }
    std::string WriteJbkFile(const std::string& name, const std::vector<std::string>& comments) {
        std::vector<SongRow> rows;
        for (const std::string& comment : comments)
            rows.push_back(MakeCommentRow(comment, std::to_string(rows.size())));
        const std::vector<std::uint8_t> bytes = WriteJbk(rows);
        test::WriteText(dir_ / name, std::string(bytes.begin(), bytes.end()));
        return (dir_ / name).string();
    }
};

TEST_F(CatalogueComments, EveryFixtureShowsItsLinesInBothCatalogueFormats) {
    int right = 0;
    int rightCommentByComment = 0;  // the rule before: each comment on its own
    for (const std::string& fixture : test::EncodingFixtures()) {
        const std::vector<std::string> comments =
            Lines(test::ReadEncodingFixture(fixture + ".txt"));
        const std::vector<std::string> expected =
            Lines(test::ReadEncodingFixture(fixture + ".expected"));
        ASSERT_EQ(comments.size(), expected.size()) << fixture;
        bool oldRight = true;
        for (std::size_t i = 0; i < comments.size(); ++i) {
            std::string alone = comments[i];
            DetectOemText(alone);
            oldRight = oldRight && SongTextToUtf8(alone) == expected[i];
        }
        rightCommentByComment += oldRight;
        bool ok = true;
        for (const std::string& file : {WriteCat(fixture + ".cat", comments),
                                        WriteJbkFile(fixture + ".jbk", comments)}) {
            const CatalogueLoad load = LoadCatalogueFile(file, ScanOptions{});
            EXPECT_EQ(load.status, CatalogueLoad::Ok) << file;
            const std::vector<std::string> shown = ShownComments(load.rows);
            EXPECT_EQ(shown, expected) << file;
            ok = ok && shown == expected;
        }
        right += ok;
    }
    std::printf("catalogues shown right: %d of %zu (comment by comment: %d)\n", right,
                test::EncodingFixtures().size(), rightCommentByComment);
    RecordProperty("catalogues_shown_right", right);
}

TEST_F(CatalogueComments, ShortWesternCommentsKeepTheirReading) {
    // A catalogue with a comment or two: the Western pages and UTF-8 as the lists always
    // showed them, DOS text decided from all the comments together.
    const struct {
        std::vector<std::string> comments;
        std::vector<std::string> shown;
    } cases[] = {
        {{"Caf\xE9", "Ren\xE9"}, {"Café", "René"}},
        {{"\x93"
          "5\x80\x94"},
         {"“5€”"}},
        {{"Stra\xE1"
          "e",
          "Gr\x81\xE1"
          "e"},
         {"Straße", "Grüße"}},
        {{"Caf\x82"}, {"Café"}},
        {{"Déjà vu", "Zoé"}, {"Déjà vu", "Zoé"}},
        {{"Part two", "-- Duets --"}, {"Part two", "-- Duets --"}},
    };
    for (const auto& c : cases) {
        const CatalogueLoad load = LoadCatalogueFile(WriteCat("short.cat", c.comments), {});
        EXPECT_EQ(ShownComments(load.rows), c.shown) << c.shown.front();
        const CatalogueLoad jbk = LoadCatalogueFile(WriteJbkFile("short.jbk", c.comments), {});
        EXPECT_EQ(ShownComments(jbk.rows), c.shown) << c.shown.front();
    }
}

TEST_F(CatalogueComments, TheEncodingChosenForTheCatalogueWinsAndNotFoundRowsKeepTheirText) {
    const std::vector<std::string> comments =
        Lines(test::ReadEncodingFixture("russian.cp1251.txt"));
    const std::vector<std::string> expected =
        Lines(test::ReadEncodingFixture("russian.cp1251.expected"));
    // A missing song between the comments gives the language's "not found" row, which is
    // no catalogue text: it is neither weighed nor read in the catalogue's page.
    std::string text = "@" + comments[0] + "\r\nmissing.kar\r\n";
    for (std::size_t i = 1; i < comments.size(); ++i) text += "@" + comments[i] + "\r\n";
    test::WriteText(dir_ / "mixed.cat", text);
    const std::string list = (dir_ / "mixed.cat").string();

    const CatalogueLoad guessed = LoadCatalogueFile(list, ScanOptions{}, "%s n'existe pas");
    ASSERT_EQ(guessed.rows.size(), comments.size() + 1);
    EXPECT_EQ(guessed.rows[1].Column(kColumnTitle), "missing.kar n'existe pas");
    std::vector<std::string> shown = ShownComments(guessed.rows);
    shown.erase(shown.begin() + 1);
    EXPECT_EQ(shown, expected);

    const SongEncoding chosen{"WINDOWS-1250"};
    for (const std::string& file : {list, WriteJbkFile("chosen.jbk", comments)}) {
        const CatalogueLoad load =
            LoadCatalogueFile(file, ScanOptions{}, kNotFoundText, chosen.charset);
        std::vector<std::string> asChosen;
        for (const SongRow& row : load.rows)
            if (row.IsComment() && row.Column(kColumnTitle).find("missing") == std::string::npos)
                asChosen.push_back(SongTextToUtf8(row.Column(kColumnTitle)));
        ASSERT_EQ(asChosen.size(), comments.size()) << file;
        for (std::size_t i = 0; i < comments.size(); ++i) {
            EXPECT_EQ(asChosen[i], SongTextToUtf8(comments[i], chosen)) << file;
            EXPECT_NE(asChosen[i], expected[i]) << file;
        }
    }
}

}  // namespace
}  // namespace trovela
