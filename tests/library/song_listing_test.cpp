// The song listing file and the cutting of a list into printed pages.

#include "library/song_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_io.h"

namespace trovela {
namespace {

SongRow Row(std::string caption, std::vector<std::string> columns) {
    SongRow row;
    row.caption = std::move(caption);
    row.columns = std::move(columns);
    return row;
}

TEST(SongListing, IndexThenCaptionThenTheOtherColumnsJoinedByTheSeparator) {
    const struct {
        SongRow row;
        std::string separator;
        std::string line;
    } cases[] = {
        {Row("song", {"12", "Title", "Artist"}), ";", "12 ; song ; Title ; Artist\r\n"},
        {Row("song", {"12", "Title", "Artist"}), ",", "12 , song , Title , Artist\r\n"},
        // A freshly listed row has only its index; a catalogue row all seven columns.
        {Row("bare", {"3"}), ",", "3 , bare\r\n"},
        {Row("full", {"1", "T", "A", "Pop", "Al", "1999", "/p.jpg"}), ",",
         "1 , full , T , A , Pop , Al , 1999 , /p.jpg\r\n"},
        // Song texts in Windows-1252 come out as UTF-8.
        {Row("caf\xE9", {"2", "\xC9t\xE9"}), ",", "2 , caf\xC3\xA9 , \xC3\x89t\xC3\xA9\r\n"},
        // Longer separators are used as they stand.
        {Row("s", {"4", "t"}), "--", "4 -- s -- t\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ListingLine(c.row, c.separator), c.line);
}

TEST(SongListing, TheFileHoldsEveryRowInOrderAndReplacesAnOldOne) {
    const auto path = std::filesystem::temp_directory_path() / "trovela-listing-test.lst";
    std::vector<SongRow> rows = {Row("a", {"1", "A"}), Row("b", {"2", "B"})};
    WriteListing(path.string(), std::vector<SongRow>{Row("old", {"9"})}, ",");
    WriteListing(path.string(), rows, ",");
    const auto bytes = ReadWholeFile(path.string());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1 , a , A\r\n2 , b , B\r\n");
    // An empty list gives an empty file.
    WriteListing(path.string(), {}, ",");
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
    EXPECT_THROW(WriteListing("/nonexistent-folder/x.lst", rows, ","), EFCreateError);
}

TEST(PrintedPages, FortyRowsAPage) {
    EXPECT_EQ(PrintedPageCount(100, 40), 3);
    EXPECT_EQ(PrintedPageCount(80, 40), 2);
    EXPECT_EQ(PrintedPageCount(0, 40), 1);
    const PageRows expected[] = {{0, 40}, {40, 40}, {80, 20}};
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(RowsOfPage(100, 40, page).first, expected[page].first);
        EXPECT_EQ(RowsOfPage(100, 40, page).count, expected[page].count);
    }
    EXPECT_EQ(RowsOfPage(100, 40, 3).count, 0u);
}

}  // namespace
}  // namespace trovela
