// The background title reader against lists that change under it: cleared and refilled,
// rows cut in the middle of a pass, halted, and destroyed while it reads. It must never write
// a text into a row it was not read for, and must stop within one file.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <memory>
#include <string>

#include "library/folder_scan.h"
#include "library/library_fixtures.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"

namespace trovela::test {
namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        reader = std::make_unique<SComment>(root + "cache");
        reader->SetList(&model);
        reader->Start();
    }

    void TearDown() override { reader.reset(); }

    // `count` karaoke songs titled PREFIX N with artist ARTIST N.
    std::string MakeSongs(const std::string& folder, const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.kar", i);
            WriteFile(root + folder + "/" + name,
                      KarFile(prefix + std::to_string(i), "Artist " + std::to_string(i)));
        }
        return root + folder + "/";
    }

    std::vector<SongRow> Listed(const std::string& folder) {
        return ScanFolder(folder, ScanOptions{}, 0).rows;
    }

    // Every row with texts carries the title of its own file (the number in its caption).
    void ExpectOwnTitles(const std::string& prefix) {
        for (const SongRow& row : list.rows()) {
            if (row.columns.size() < 3) continue;
            EXPECT_EQ(row.columns[kColumnTitle], prefix + std::to_string(std::stoi(row.caption)))
                << row.caption;
        }
    }

    QTemporaryDir dir;
    std::string root;
    SongList list;
    TSongListModel model{list, 3};
    std::unique_ptr<SComment> reader;
};

TEST_F(ReaderTest, AListClearedAndRefilledDuringAPassGetsOnlyItsOwnTexts) {
    const std::string old = MakeSongs("old", "Old ", 400);
    const std::string fresh = MakeSongs("new", "New ", 400);
    list.Assign(Listed(old));
    reader->Restart();
    // Let part of the pass be read and posted, then replace the rows under it.
    ASSERT_TRUE(WaitFor([&] { return reader->RowsRead() > 20; }));
    list.Assign(Listed(fresh));
    // The load halted the reader: its results in flight are dropped, nothing is filled.
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    for (const SongRow& row : list.rows()) EXPECT_EQ(row.columns.size(), 1u) << row.caption;
    reader->Restart();
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    ExpectOwnTitles("New ");
    for (const SongRow& row : list.rows()) ASSERT_EQ(row.columns.size(), 3u);
    EXPECT_EQ(list[7].columns[kColumnArtist], "Artist 7");
}

TEST_F(ReaderTest, RowsCutInTheMiddleOfAPassLeaveTheOthersWithTheirOwnTexts) {
    const std::string folder = MakeSongs("songs", "Song ", 600);
    list.Assign(Listed(folder));
    reader->Restart();
    ASSERT_TRUE(WaitFor([&] { return reader->RowsRead() > 5; }));
    list.Remove(100, 200);  // every later row moves up by 200
    list.Insert(0, MakeCommentRow("top", "0"));
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    EXPECT_EQ(list.size(), 401u);
    ExpectOwnTitles("Song ");
    // Rows that were not cut all got their texts; the comment row kept its own.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].columns.size(), 3u) << i;
    EXPECT_EQ(list[0].columns[kColumnTitle], "top");
}

TEST_F(ReaderTest, ARowFilledMeanwhileKeepsItsTexts) {
    const std::string folder = MakeSongs("songs", "Song ", 3);
    list.Assign(Listed(folder));
    reader->Halt();
    reader->Restart();
    // The row got its texts another way (a zip comment, an edit) before the reader's came.
    list.Update(1, [](SongRow& row) {
        row.SetColumn(kColumnTitle, "Edited");
        row.SetColumn(kColumnArtist, "By hand");
    });
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    EXPECT_EQ(list[1].columns[kColumnTitle], "Edited");
    EXPECT_EQ(list[0].columns[kColumnTitle], "Song 0");
}

TEST_F(ReaderTest, HaltStopsWithinOneFileAndRestartGoesOn) {
    const std::string folder = MakeSongs("songs", "Song ", 50);
    list.Assign(Listed(folder));
    reader->Throttle();  // 100 ms a row: the pass is slow enough to halt in its middle
    reader->Restart();
    reader->Throttle();
    ASSERT_TRUE(WaitFor([&] { return reader->RowsRead() >= 2; }));
    reader->Halt();
    const std::uint64_t atHalt = reader->RowsRead();
    QThread::msleep(350);
    QCoreApplication::processEvents();
    EXPECT_LE(reader->RowsRead(), atHalt + 1);
    EXPECT_TRUE(WaitFor([&] { return reader->IsIdle(); }, 2000));
    reader->Restart();  // unthrottled
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    for (const SongRow& row : list.rows()) EXPECT_EQ(row.columns.size(), 3u);
    ExpectOwnTitles("Song ");
}

TEST_F(ReaderTest, DestroyingTheReaderDuringAPassEndsItAtOnceAndFillsNothingMore) {
    const std::string folder = MakeSongs("songs", "Song ", 300);
    list.Assign(Listed(folder));
    reader->Throttle();
    reader->Restart();
    reader->Throttle();
    ASSERT_TRUE(WaitFor([&] { return reader->RowsRead() >= 1; }));
    // Stopping (what the destructor does) finishes at most the file in hand.
    const std::uint64_t atStop = reader->RowsRead();
    reader->Stop();
    EXPECT_LE(reader->RowsRead(), atStop + 1);
    reader.reset();
    QCoreApplication::processEvents();
    std::size_t filled = 0;
    for (const SongRow& row : list.rows()) filled += row.columns.size() == 3 ? 1 : 0;
    EXPECT_LT(filled, 10u);
}

TEST_F(ReaderTest, AFileThatCannotBeOpenedGetsEmptyTextsAndKindsWithoutTextsADash) {
    const std::string folder = MakeSongs("songs", "Song ", 2);
    list.Assign(Listed(folder));
    std::filesystem::remove(folder + "0001.kar");
    SongRow video;
    video.caption = "clip";
    video.columns = {"3"};
    video.entry = TKItem::FromPath(folder + "clip.avi");
    list.Append(std::move(video));
    reader->Restart();
    ASSERT_TRUE(WaitFor([&] { return reader->IsIdle(); }));
    EXPECT_EQ(list[0].columns[kColumnTitle], "Song 0");
    EXPECT_EQ(list[1].columns[kColumnTitle], "");
    EXPECT_EQ(list[1].columns[kColumnArtist], "");
    EXPECT_EQ(list[2].columns[kColumnTitle], "-");
}

}  // namespace
}  // namespace trovela::test
