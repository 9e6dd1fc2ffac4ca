/*
 * Checks the searching and sorting of song rows: finding the next row that matches a text, finding
 * a row by its number, comparing two column texts and sorting a list by a column. The FindNextRow
 * tests share the six rows made by Rows and expect row positions, so adding or moving a row there
 * can change the answers. Rows differ in how many columns they have and in their text encoding,
 * and the functions must cope with both.
 */
#include "library/list_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovela {
namespace {

// With neither title nor artist the row has just its index column. Otherwise both are added, so
// the artist stays in third place even when the title is empty.
SongRow Row(const std::string& caption, const std::string& index, const std::string& title = "",
            const std::string& artist = "") {
    SongRow row;
    row.caption = caption;
    row.columns = {index};
    if (!title.empty() || !artist.empty()) {
        row.columns.push_back(title);
        row.columns.push_back(artist);
    }
    return row;
}

// Row 4 is Windows-1252 and row 5 is UTF-8. The last caption is split into two literals because a
// hex escape takes in every hex digit that follows, and the "a" would join the escape before it.
std::vector<SongRow> Rows() {
    return {Row("FIRST SONG", "1", "Nothing", "Nobody"),
            Row("ALL YOU NEED IS LOVE", "2", "All You Need", "Beatles"),
            Row("middle", "3", "Other", "Someone"),
            Row("last", "4", "Quiet", "Lovebirds"),
            Row("caf\xE9 cr\xE8me", "5"),
            Row("ca\xC3\xA7"
                "a",
                "6")};
}

TEST(FindNextRow, FindsCaptionTitleOrArtistWithoutRegardToCaseAndWrapsAround) {
    std::vector<SongRow> rows = Rows();
    // "love" typed in lower case finds the capital caption, then the artist, then wraps.
    EXPECT_EQ(FindNextRow(rows, "love", 0), 1u);
    EXPECT_EQ(FindNextRow(rows, "love", 1), 3u);
    EXPECT_EQ(FindNextRow(rows, "love", 3), 1u);
    // Nothing selected: the search starts after the first row.
    EXPECT_EQ(FindNextRow(rows, "first", std::nullopt), 0u);
    EXPECT_EQ(FindNextRow(rows, "zzz", 2), std::nullopt);
    EXPECT_EQ(FindNextRow({}, "love", std::nullopt), std::nullopt);
}

TEST(FindNextRow, KeepsTheSelectedRowWhenItIsTheOnlyMatch) {
    std::vector<SongRow> rows = Rows();
    EXPECT_EQ(FindNextRow(rows, "someone", 2), 2u);  // by artist
    EXPECT_EQ(FindNextRow(rows, "OTHER", 2), 2u);    // by title
}

TEST(FindNextRow, FoldsAccentedLettersInWindowsAndUtf8Text) {
    std::vector<SongRow> rows = Rows();
    EXPECT_EQ(FindNextRow(rows, "CAF\xC3\x89", 0), 4u);  // "CAFÉ" typed finds Windows "café"
    EXPECT_EQ(FindNextRow(rows,
                          "\xC3\x87"
                          "A",
                          0),
              5u);  // "ÇA" finds UTF-8 "ça"
    // The "ß" stays as it is, and the Cyrillic letter shows that folding goes beyond the letters
    // of Windows-1252.
    EXPECT_EQ(FoldForSearch("stra\xC3\x9F"
                            "e \xC5\x93 \xD0\xB4"),
              "STRA\xC3\x9F"
              "E \xC5\x92 \xD0\x94");
}

TEST(FindIndexRow, MatchesTheIndexTextExactly) {
    std::vector<SongRow> rows;
    // This row at position 0 makes each number equal its row's position. The comparison is of
    // text, so "012" does not find 12.
    rows.push_back(Row("", "0"));
    for (int i = 1; i <= 30; ++i) rows.push_back(Row("song", std::to_string(i)));
    EXPECT_EQ(FindIndexRow(rows, "12"), 12u);
    EXPECT_EQ(FindIndexRow(rows, "0"), 0u);  // a comment row at the top carries 0
    EXPECT_EQ(FindIndexRow(rows, "012"), std::nullopt);
    EXPECT_EQ(FindIndexRow(rows, "31"), std::nullopt);
}

TEST(CompareColumnTexts, ComparesNumbersByValueAndTextsWithoutCase) {
    EXPECT_LT(CompareColumnTexts("9", "10"), 0);
    EXPECT_LT(CompareColumnTexts("abc", "ABD"), 0);
    EXPECT_EQ(CompareColumnTexts("2.5", "2.5"), 0);
    EXPECT_LT(CompareColumnTexts("100", "-"), 0);  // numbers before texts
    EXPECT_GT(CompareColumnTexts("b", "A"), 0);
}

TEST(SortRows, SortsByAColumnAndKeepsTheOrderOfEqualRows) {
    SongList list;
    list.Assign(
        {Row("c", "10", "Beta"), Row("a", "9", "alpha"), Row("b", "11", "beta"), Row("d", "1")});
    std::uint64_t serialOfA = list[1].serial;
    SortRows(list, kColumnTitle, true);
    std::vector<std::string> captions;
    for (const SongRow& row : list.rows()) captions.push_back(row.caption);
    // "d" has no title (an empty text sorts first); "Beta" and "beta" keep their order.
    EXPECT_EQ(captions, (std::vector<std::string>{"d", "a", "c", "b"}));
    EXPECT_EQ(list[1].serial, serialOfA);  // rows keep their identity when sorted
    // Descending by value gives 11, 10, 9, 1. Compared as plain text the order would be 9, 11, 10,
    // 1, and "a" would come first.
    SortRows(list, kColumnIndex, false);
    captions.clear();
    for (const SongRow& row : list.rows()) captions.push_back(row.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"b", "c", "a", "d"}));
    SortRows(list, kCaptionColumn, true);
    EXPECT_EQ(list[0].caption, "a");
}

}  // namespace
}  // namespace trovela
