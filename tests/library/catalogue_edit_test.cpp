/*
 * Edits a small catalogue of three songs and compares the captions, numbers, paths and columns
 * that result with the expected lists. An observer listens to the same list and rebuilds its order
 * of serials from the notifications; after each catalogue test the two must agree, so an edit with
 * the right result but a wrong notification still fails. The observer is attached before the songs
 * are assigned, which puts the first filling under the same check. Helpers build the rows and
 * reduce a list to its captions or numbers for comparison. A separate test at the end covers how
 * number texts are read.
 */
#include "library/catalogue_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/list_search.h"
#include "library_fixtures.h"

namespace trovela {
namespace {

// Keeps a copy of a list's serials up to date from the notifications alone, as a table
// model on the widget side does; a wrong or missing notification makes it differ.
class MirrorObserver : public SongListObserver {
  public:
    // Starts with a full copy, since rows already in the list were announced to nobody.
    explicit MirrorObserver(const SongList& list) : list_(list) { Sync(); }
    void BeginInsertRows(std::size_t first, std::size_t last) override {
        // The range is kept for EndInsertRows, which gets no arguments. The new serials cannot be
        // copied yet, because the list does not hold the rows until then.
        pendingFirst_ = first;
        pendingLast_ = last;
    }
    void EndInsertRows() override {
        // Both ends are included, and going upwards puts each serial at its final index: for rows
        // 1 to 2, index 1 is filled first and pushes the rest down, then index 2.
        for (std::size_t i = pendingFirst_; i <= pendingLast_; ++i)
            serials_.insert(serials_.begin() + static_cast<std::ptrdiff_t>(i), list_[i].serial);
    }
    void BeginRemoveRows(std::size_t first, std::size_t last) override {
        // last is itself removed, hence the + 1 for erase's open end. Removal needs nothing from
        // the list, so it is done at once.
        serials_.erase(serials_.begin() + static_cast<std::ptrdiff_t>(first),
                       serials_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    }
    void EndRemoveRows() override {}
    // The destination counts after the row has been taken out: moving 0 to 2 in a, b, c leaves b,
    // c and inserts at 2, giving b, c, a. Inserting before erasing would put a row moved downwards
    // one place too early.
    void BeginMoveRow(std::size_t from, std::size_t to) override {
        std::uint64_t moved = serials_[from];
        serials_.erase(serials_.begin() + static_cast<std::ptrdiff_t>(from));
        serials_.insert(serials_.begin() + static_cast<std::ptrdiff_t>(to), moved);
    }
    void EndMoveRow() override {}
    void BeginReset() override {}
    void EndReset() override { Sync(); }
    // A change in place keeps the row's serial, so the mirrored order needs no update.
    void RowsChanged(std::size_t, std::size_t last) override { changedUpTo_ = last; }

    bool Matches() const {
        // Comes first because the loop indexes both sequences with one counter.
        if (serials_.size() != list_.size()) return false;
        for (std::size_t i = 0; i < serials_.size(); ++i)
            if (serials_[i] != list_[i].serial) return false;
        return true;
    }

  private:
    void Sync() {
        serials_.clear();
        for (const SongRow& row : list_.rows()) serials_.push_back(row.serial);
    }
    // A reference, not a copy: Matches compares with the list as it is now, so the list must
    // outlive the observer.
    const SongList& list_;
    std::vector<std::uint64_t> serials_;
    std::size_t pendingFirst_ = 0, pendingLast_ = 0, changedUpTo_ = 0;
};

SongRow Song(const std::string& caption, const std::string& index, const std::string& title = "",
             const std::string& artist = "") {
    SongRow row;
    row.caption = caption;
    row.columns = {index};
    // Title and artist are added together even if one is empty, so the artist stays in column 2.
    // With neither, the row has its number alone, the short form that the field and picture edits
    // have to extend.
    if (!title.empty() || !artist.empty()) {
        row.columns.push_back(title);
        row.columns.push_back(artist);
    }
    row.entry = TKItem::FromPath("/songs/" + caption + ".kar");
    row.picture = 2;
    return row;
}

std::vector<std::string> Column0(const SongList& list) {
    std::vector<std::string> out;
    for (const SongRow& row : list.rows()) out.emplace_back(row.Column(kColumnIndex));
    return out;
}

std::vector<std::string> CaptionsOf(const SongList& list) {
    std::vector<std::string> out;
    for (const SongRow& row : list.rows()) out.push_back(row.caption);
    return out;
}

class CatalogueEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        // The numbers leave a gap, 1, 2, 5, so that "highest number plus one" (6) differs from
        // "row count plus one" (4).
        std::vector<SongRow> rows = {Song("a", "1"), Song("b", "2"), Song("c", "5")};
        catalogue_.rows().SetObserver(&mirror_);
        catalogue_.rows().Assign(std::move(rows));
    }
    // Runs after each test of this fixture, so no test has to check the notifications itself.
    void TearDown() override { EXPECT_TRUE(mirror_.Matches()); }
    // Declared before the mirror, whose initialiser already uses its rows.
    CatalogueModel catalogue_;
    MirrorObserver mirror_{catalogue_.rows()};
};

TEST_F(CatalogueEdits, NumbersAnAddedSongAfterTheHighestNumberAndMarksTheCatalogue) {
    SongRow pane = Song("d", "17", "Title d", "Artist d");
    // Both set away from their defaults, so that the checks below can show they were not carried
    // over.
    pane.entry.Position = 16;
    pane.entry.Recent = true;
    EXPECT_FALSE(catalogue_.modified());
    // Without a position the row goes to the end. Its own number 17 is dropped for 6.
    std::size_t at = catalogue_.Add(std::span(&pane, 1), std::nullopt);
    EXPECT_EQ(at, 3u);
    EXPECT_TRUE(catalogue_.modified());
    const SongRow& added = catalogue_.rows()[3];
    EXPECT_EQ(added.columns, (std::vector<std::string>{"6", "Title d", "Artist d"}));
    EXPECT_EQ(added.entry.Path, "/songs/d.kar");
    EXPECT_EQ(added.entry.Position, 0);  // a new entry
    EXPECT_FALSE(added.entry.Recent);
    // Several rows at once, before the second row, each numbered in turn.
    std::vector<SongRow> two = {Song("x", "1"), Song("y", "2")};
    // The numbers continue from the highest, now 6, and not from the neighbours: x and y become 7
    // and 8 although they stand between 1 and 2.
    catalogue_.Add(two, 1);
    EXPECT_EQ(CaptionsOf(catalogue_.rows()),
              (std::vector<std::string>{"a", "x", "y", "b", "c", "d"}));
    EXPECT_EQ(Column0(catalogue_.rows()), (std::vector<std::string>{"1", "7", "8", "2", "5", "6"}));
}

TEST_F(CatalogueEdits, AsksAboutADuplicateOnlyRightAfterTheSameSong) {
    const SongList& rows = catalogue_.rows();
    EXPECT_TRUE(NeedsDuplicateQuestion(rows, 1, "a"));   // would follow "a"
    EXPECT_FALSE(NeedsDuplicateQuestion(rows, 2, "a"));  // would follow "b"
    EXPECT_FALSE(NeedsDuplicateQuestion(rows, 0, "a"));  // the first row: nothing before it
    EXPECT_TRUE(NeedsDuplicateQuestion(rows, std::nullopt, "c"));  // appended after "c"
    // Appending to an empty list has no row before it to compare with.
    EXPECT_FALSE(NeedsDuplicateQuestion(SongList(), std::nullopt, "c"));
}

TEST_F(CatalogueEdits, MovesRowsWithTheirNumbersAndRenumbersOnlyOnRequest) {
    // The result is the index where the row ended up, which differs from the request when that is
    // past the end, as with 99 below.
    EXPECT_EQ(catalogue_.Move(0, 2), 2u);
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Column0(catalogue_.rows()), (std::vector<std::string>{"2", "5", "1"}));
    EXPECT_EQ(catalogue_.Move(2, 0), 0u);
    EXPECT_EQ(catalogue_.Move(1, 99), 2u);  // past the end: to the end
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"a", "c", "b"}));
    std::vector<std::size_t> selected = {0, 2};
    // The rows at 0 and 2 are a and b. Taking them out leaves c, and the block goes in behind it
    // in its old order, so the returned indexes are 1 and 2.
    std::vector<std::size_t> moved = catalogue_.MoveBlock(selected, 2);
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(moved, (std::vector<std::size_t>{1, 2}));
    catalogue_.Renumber();
    EXPECT_EQ(Column0(catalogue_.rows()), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(CatalogueEdits, RenumbersCommentRowsAfterTheSongBeforeThem) {
    catalogue_.InsertComment("Top", 0);
    // A wrong number on purpose: Renumber has to replace it with 0, since no song comes before
    // this comment.
    catalogue_.rows().Update(0, [](SongRow& row) { row.columns[0] = "9"; });
    // Row 3 is now c, as the first comment pushed the songs down by one. The new comment stands
    // after b, the second song, and is numbered 2 without using up a number: c still gets 3.
    catalogue_.InsertComment("Middle", 3);
    catalogue_.Renumber();
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"", "a", "b", "", "c"}));
    EXPECT_EQ(Column0(catalogue_.rows()), (std::vector<std::string>{"0", "1", "2", "2", "3"}));
    // A comment's text is in column 1, and its caption stays empty.
    EXPECT_EQ(catalogue_.rows()[3].columns[1], "Middle");
    EXPECT_EQ(catalogue_.rows()[3].picture, kCommentPicture);
}

TEST_F(CatalogueEdits, InsertsCommentRowsWithTheNumbersOfTheirPlace) {
    // Before the selected row, with its number; nothing selected: at the top, numbered 1.
    catalogue_.InsertComment("before c", 2);
    catalogue_.InsertComment("top", std::nullopt);
    // Lands at index 5, behind the three songs and two comments, and takes 5, the number of the
    // row before it.
    std::size_t appended = AppendCommentRow(catalogue_.rows(), "end");
    EXPECT_EQ(appended, 5u);
    EXPECT_EQ(Column0(catalogue_.rows()), (std::vector<std::string>{"1", "1", "2", "5", "5", "5"}));
    EXPECT_EQ(catalogue_.rows()[3].columns[1], "before c");
    // Comment text from DOS goes through the text rules.
    AppendCommentRow(catalogue_.rows(), "caf\x82");
    EXPECT_EQ(catalogue_.rows()[6].columns[1], "caf\xE9");
}

TEST_F(CatalogueEdits, CutsCopiesAndPastesThroughTheClipboardList) {
    std::vector<SongRow> clipboard;
    // Given in reverse on purpose: the clipboard must still come out in list order, a before c.
    std::vector<std::size_t> selected = {2, 0};
    std::optional<std::size_t> select = catalogue_.Cut(selected, clipboard);
    // The index to select after the cut, here that of the remaining row b.
    EXPECT_EQ(select, 0u);
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"b"}));
    ASSERT_EQ(clipboard.size(), 2u);
    EXPECT_EQ(clipboard[0].caption, "a");
    EXPECT_EQ(clipboard[1].caption, "c");
    // Pasting does not use the clipboard up: the same two rows go in before b and once more at the
    // end.
    catalogue_.Paste(clipboard, 0);
    catalogue_.Paste(clipboard, std::nullopt);
    EXPECT_EQ(CaptionsOf(catalogue_.rows()), (std::vector<std::string>{"a", "c", "b", "a", "c"}));
    // Pasted rows are new rows: each has its own serial.
    EXPECT_NE(catalogue_.rows()[0].serial, catalogue_.rows()[3].serial);
    std::vector<std::size_t> one = {2};
    std::vector<SongRow> copied = CopyRows(catalogue_.rows(), one);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].caption, "b");
    EXPECT_EQ(catalogue_.rows().size(), 5u);
}

TEST_F(CatalogueEdits, EditsFieldsAndPicturesExtendingRowsToSevenValues) {
    RowFields fields = FieldsOf(catalogue_.rows()[0]);
    // The row has just its number, so the missing title reads as empty text. The fields leave the
    // number out: their index 0 is the row's column 1.
    EXPECT_EQ(fields.columns[0], "");
    fields.caption = "ignored for songs";
    // Six values fill columns 1 to 6. With the number kept in column 0 that makes the full seven.
    fields.columns = {"T", "A", "Pop", "Album", "1999", "/p.jpg"};
    catalogue_.SetFields(0, fields);
    const SongRow& row = catalogue_.rows()[0];
    EXPECT_EQ(row.caption, "a");
    EXPECT_EQ(row.columns,
              (std::vector<std::string>{"1", "T", "A", "Pop", "Album", "1999", "/p.jpg"}));
    std::vector<std::size_t> both = {1, 2};
    // Both rows have a single column, so they must grow to seven before the picture can go into
    // column 6.
    catalogue_.SetPicture(both, "/q.png");
    EXPECT_EQ(catalogue_.rows()[2].columns.size(), 7u);
    EXPECT_EQ(catalogue_.rows()[2].columns[6], "/q.png");
    EXPECT_EQ(catalogue_.rows()[2].columns[0], "5");
}

TEST_F(CatalogueEdits, ReplacesFoldersAtTheStartOfPathsOnly) {
    // Here and in the next row the folder also occurs inside the path, where replacing it would
    // damage the path.
    catalogue_.rows().Update(1, [](SongRow& row) { row.entry.Path = "/old/songs/b.kar"; });
    catalogue_.rows().Update(2, [](SongRow& row) {
        row.entry.Path = "/elsewhere/songs/old/songs/c.kar";
        // The row was built with one column; column 6 does not exist until it is resized.
        row.columns.resize(7);
        row.columns[6] = "/songs/pic.jpg";
    });
    // With no row given, the proposal is the folder of the first song, /songs/a.kar, including its
    // closing slash.
    EXPECT_EQ(ProposedReplaceFolder(catalogue_.rows().rows(), std::nullopt), "/songs/");
    EXPECT_TRUE(catalogue_.ReplacePaths("/songs/", "/music/"));
    EXPECT_TRUE(catalogue_.modified());
    EXPECT_EQ(catalogue_.rows()[0].entry.Path, "/music/a.kar");
    EXPECT_EQ(catalogue_.rows()[1].entry.Path, "/old/songs/b.kar");  // only at the start
    EXPECT_EQ(catalogue_.rows()[2].entry.Path, "/elsewhere/songs/old/songs/c.kar");
    EXPECT_EQ(catalogue_.rows()[2].columns[6], "/music/pic.jpg");
    // Cleared first, so the check below shows that a replacement that finds nothing does not mark
    // the catalogue.
    catalogue_.SetModified(false);
    EXPECT_FALSE(catalogue_.ReplacePaths("/nothing/", "/x/"));
    EXPECT_FALSE(catalogue_.modified());
}

TEST_F(CatalogueEdits, TurnsTheBackslashesOfAWindowsCatalogueIntoSlashes) {
    catalogue_.rows().Update(0, [](SongRow& row) { row.entry.Path = "D:\\Karaoke\\Rock\\a.kar"; });
    EXPECT_EQ(ProposedReplaceFolder(catalogue_.rows().rows(), 0), "D:\\Karaoke\\Rock\\");
    // The part replaced ends before "Rock\a.kar", so the backslash in the remainder has to be
    // turned as well for the path to work here.
    EXPECT_TRUE(catalogue_.ReplacePaths("D:\\Karaoke\\", "/home/me/karaoke/"));
    EXPECT_EQ(catalogue_.rows()[0].entry.Path, "/home/me/karaoke/Rock/a.kar");
}

TEST_F(CatalogueEdits, SavesOpensAndStartsAnew) {
    test::ScratchDir dir;
    std::string path = (dir / "book.jbk").string();
    // Puts a row with an empty caption into the file, so the round trip covers comments as well as
    // songs.
    catalogue_.InsertComment("note", std::nullopt);
    catalogue_.SaveTo(path);
    EXPECT_FALSE(catalogue_.modified());
    EXPECT_EQ(catalogue_.file(), path);
    CatalogueModel other;
    CatalogueLoad load = other.Open(path, ScanOptions{});
    EXPECT_EQ(load.status, CatalogueLoad::Ok);
    EXPECT_EQ(CaptionsOf(other.rows()), CaptionsOf(catalogue_.rows()));
    EXPECT_EQ(Column0(other.rows()), Column0(catalogue_.rows()));
    // A failed save keeps the catalogue marked as changed.
    other.Renumber();
    // The folder "missing" was never created, so the file cannot be written. The catalogue must
    // also go on naming the file it was opened from, not the one that failed.
    EXPECT_THROW(other.SaveTo((dir / "missing" / "x.jbk").string()), std::exception);
    EXPECT_TRUE(other.modified());
    EXPECT_EQ(other.file(), path);
    // Drops the unsaved changes together with the rows, and returns to the default file name.
    other.New();
    EXPECT_TRUE(other.rows().empty());
    EXPECT_EQ(other.file(), "default.jbk");
    EXPECT_FALSE(other.modified());
}

TEST(IndexNumberOf, ReadsIntegersAndTakesAnythingElseAsZero) {
    EXPECT_EQ(IndexNumberOf("42"), 42);
    EXPECT_EQ(IndexNumberOf("  7"), 7);
    EXPECT_EQ(IndexNumberOf("-3"), -3);
    // Digits followed by other text do not count as 12: the whole text has to be a number.
    EXPECT_EQ(IndexNumberOf("12a"), 0);
    EXPECT_EQ(IndexNumberOf(""), 0);
    // Too large even for 64 bits; it gives 0 and not a cut-off number.
    EXPECT_EQ(IndexNumberOf("99999999999999999999999"), 0);
}

}  // namespace
}  // namespace trovela
