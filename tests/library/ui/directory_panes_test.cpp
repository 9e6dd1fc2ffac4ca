// The directory panes through their widgets, off screen: a folder listed into a pane (zip
// archives to the zip browser, their members when asked), the titles the background reader
// fills in, sorting by a header click, view styles, keys, the status bar, the counter, the
// column layout kept in the settings, explorer mode and the zip browser's show and hide.

#include <QAbstractItemView>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QFileSystemModel>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "library/ui/library_status_bar.h"
#include "library/ui/song_counter.h"
#include "library/ui/zip_browser.h"
#include "library_window_fixture.h"

namespace trovela::test {
namespace {

class PanesTest : public LibraryWindowTest {
  protected:
    // A folder as a host keeps it: songs, a text karaoke pair, an archive of songs, and files
    // the pane leaves out.
    void MakeFolder() {
        Kar("b song.kar", "Bravo", "Bea");
        Kar("a song.kar", "Alpha", "Zed");
        WriteFile(songs + "pair.mid", KarFile("x", "y"));
        WriteText(songs + "pair.txk", "Pair title\nPair artist\n");
        WriteText(songs + "notriff.dat", "NOPE this is no video");
        WriteText(songs + "tune.ogg", "OggS");
        WriteText(songs + "readme.txt", "not a song");
        MakeZip(songs + "album.zip", {{"one.kar", KarFile("One", "Uno")},
                                      {"two.kar", KarFile("Two", "Dos")},
                                      {"notes.txt", ToBytes("text")}});
        MakeZip(songs + "empty.zip", {{"notes.txt", ToBytes("no songs here")}});
    }

    std::vector<std::string> Captions(int preset = 0) {
        std::vector<std::string> out;
        for (const SongRow& row : Pane(preset).rows()) out.push_back(row.caption);
        return out;
    }
};

TEST_F(PanesTest, AFolderIsListedWithItsSongsAndTheReaderFillsTitlesAndArtists) {
    MakeFolder();
    LibrarySettings settings;
    settings.zipAsFolders = false;
    Start(settings);
    ShowAndList();
    // Name order; the text karaoke row stands for its MIDI file; no .dat without RIFF, no .ogg.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a song", "b song", "pair"}));
    EXPECT_EQ(Column(Pane(), 0, kColumnIndex), "1");
    EXPECT_EQ(Column(Pane(), 2, kColumnIndex), "3");
    EXPECT_EQ(Pane()[2].entry.Kind, skTxk);
    EXPECT_EQ(Column(Pane(), 0, kColumnTitle), "Alpha");
    EXPECT_EQ(Column(Pane(), 0, kColumnArtist), "Zed");
    EXPECT_EQ(Column(Pane(), 2, kColumnTitle), "Pair title");
    // The model shows the same through the view, captions first.
    TSongListModel& model = Panes().Model(0);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("b song"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("Bravo"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Interprète"));
    EXPECT_TRUE(PaneView().Report()->uniformRowHeights());
    // With archive contents off the archive holding songs is in the zip browser only; the
    // archive without songs is nowhere.
    QListWidget* zips = program->ZipBrowser().List(0);
    ASSERT_EQ(zips->count(), 1);
    EXPECT_EQ(zips->item(0)->text(), QStringLiteral("album.zip"));
    EXPECT_FALSE(zips->item(0)->data(TFDirZip::kShownRole).toBool());
    // The first row is selected; the counter counts every row.
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(0));
    EXPECT_EQ(Main().Counter().Count(), 3);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PanesTest, AnMp3RowsPictureTellsWhetherTheSongHasLyricsBesideItOrInside) {
    // An LRC or a text file beside the song, a Lyrics3 tag inside it, or nothing.
    WriteText(songs + "beside.mp3", "ID3 no lyrics inside");
    WriteText(songs + "beside.lrc", "[00:01.00]la\n");
    WriteText(songs + "text.mp3", "ID3 no lyrics inside");
    WriteText(songs + "text.txt", "[00:01.00]la\n");
    // The Lyrics3 seed of the fuzz corpus: a song with its tag (the tests' data folder's
    // neighbour).
    const char* data = std::getenv("TROVELA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::filesystem::copy_file(std::string(data) + "/../../fuzz/corpus/lyrics3/tag.mp3", songs + "inside.mp3");
    WriteText(songs + "plain.mp3", "ID3 no lyrics at all");
    Start();
    ShowAndList();
    std::map<std::string, int> pictures;
    for (const SongRow& row : Pane().rows()) pictures[row.caption] = row.picture;
    EXPECT_EQ(pictures["beside"], 15);
    EXPECT_EQ(pictures["text"], 15);
    EXPECT_EQ(pictures["inside"], 15);
    EXPECT_EQ(pictures["plain"], 11);
}

TEST_F(PanesTest, WithArchiveContentsOnMembersAreRowsWithTheArchivesRecentShade) {
    MakeFolder();
    SetMtime(songs + "album.zip", std::time(nullptr) - 3600);
    SetMtime(songs + "a song.kar", std::time(nullptr) - 90 * 86400);
    Start();
    ShowAndList();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a song", "one", "two", "b song", "pair"}));
    const SongRow& one = Pane()[1];
    EXPECT_EQ(one.entry.Kind, skArchive);
    EXPECT_EQ(one.entry.MemberKind, skKar);
    EXPECT_EQ(one.entry.MemberName, "one.kar");
    EXPECT_TRUE(one.entry.Recent);
    EXPECT_FALSE(Pane()[0].entry.Recent);
    // Members read through the archive: their titles fill in too.
    EXPECT_EQ(Column(Pane(), 2, kColumnTitle), "Two");
    EXPECT_EQ(Column(Pane(), 2, kColumnArtist), "Dos");
    // Row drawing: an even recent row has the even recent shade, an odd old row the odd
    // shade, an even old row none.
    Main().show();
    const TRowShades& shades = Main().RowShades();
    TSongListModel& model = Panes().Model(0);
    EXPECT_EQ(model.data(model.index(2, 1), Qt::BackgroundRole).value<QColor>(), shades[2]);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QColor>(), shades[1]);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(program->ZipBrowser().List(0)->item(0)->data(TFDirZip::kShownRole).toBool());
}

TEST_F(PanesTest, AHeaderClickSortsByThatColumnAndTheSelectedRowStaysSelectedInView) {
    MakeFolder();
    Kar("c song.kar", "Charlie", "Ann");
    LibrarySettings settings;
    settings.zipAsFolders = false;
    Start(settings);
    ShowAndList();
    PaneView().SelectOnly(1);  // "b song", Bravo by Bea
    const std::uint64_t selected = Pane()[1].serial;
    QHeaderView* header = PaneView().Report()->header();
    QSignalSpy sorted(&PaneView(), &TSongListView::Sorted);
    // Artist column: Ann, Bea, Pair artist, Zed.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    EXPECT_EQ(sorted.count(), 1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c song", "b song", "pair", "a song"}));
    ASSERT_TRUE(PaneView().SelectedRow().has_value());
    EXPECT_EQ(Pane()[*PaneView().SelectedRow()].serial, selected);
    // The same column again: the other direction.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a song", "pair", "b song", "c song"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Numbers sort as numbers: the index column back in order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a song", "b song", "c song", "pair"}));
}

TEST_F(PanesTest, KeysInAListPlayAskForAnIndexAndPause) {
    MakeFolder();
    Start();
    ShowAndList();
    QAbstractItemView* view = PaneView().View();
    QSignalSpy activated(&PaneView(), &TSongListView::RowActivated);
    QSignalSpy digits(&Panes(), &TDirectoryPanes::DigitTyped);
    QSignalSpy pauses(&Panes(), &TDirectoryPanes::PauseKey);
    PaneView().SelectOnly(3);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 3);
    QTest::keyClick(view, Qt::Key_7);
    ASSERT_EQ(digits.count(), 1);
    EXPECT_EQ(digits[0][0].value<QChar>(), QChar(u'7'));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(pauses.count(), 1);
    // Moving stays the view's own.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(4));
    // The status bar shows the current song's size and path.
    EXPECT_EQ(Main().Status().SizeText().toStdString(),
              std::to_string(std::filesystem::file_size(songs + "pair.mid")));
    // A plain file's path as it is, with nothing after its name.
    EXPECT_EQ(Main().Status().PathText().trimmed().toStdString(), songs + "pair.txk");
}

TEST_F(PanesTest, ViewStylesShareTheRowsAndTheSelection) {
    MakeFolder();
    Start();
    ShowAndList();
    PaneView().SelectOnly(2);
    QToolButton* list = Panes().findChild<QToolButton*>(QStringLiteral("btStyle1"));
    ASSERT_NE(list, nullptr);
    list->click();
    EXPECT_EQ(PaneView().ViewStyle(), TViewStyle::List);
    EXPECT_EQ(PaneView().View(), PaneView().Captions());
    EXPECT_EQ(PaneView().Captions()->model()->rowCount(), static_cast<int>(Pane().size()));
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(2));
    // Another preset shown later takes the same style.
    Panes().PresetButton(1)->click();
    EXPECT_EQ(PaneView(1).ViewStyle(), TViewStyle::List);
    Panes().findChild<QToolButton*>(QStringLiteral("btStyle2"))->click();
    EXPECT_EQ(PaneView(1).View(), PaneView(1).Report());
}

TEST_F(PanesTest, EachPresetKeepsItsFolderAndRowsAndTheTreeChoosesTheCurrentOnesFolder) {
    MakeFolder();
    const std::string other = root + "other/";
    WriteFile(other + "zulu.kar", KarFile("Zulu", "Z"));
    LibrarySettings settings;
    settings.paneFolders[1] = other;
    Start(settings);
    ShowAndList();
    Panes().PresetButton(1)->click();
    ASSERT_TRUE(WaitUntil([&] { return !Panes().Scanning() && Pane(1).size() == 1; }));
    EXPECT_EQ(Panes().CurrentPreset(), 1);
    EXPECT_EQ(Caption(Pane(1), 0), "zulu");
    EXPECT_EQ(Main().Counter().Count(), 1);
    EXPECT_EQ(Pane(0).size(), 5u);  // the first pane keeps its rows
    // The folder tree gives the current preset another folder.
    QTreeView* tree = Panes().FolderTree();
    const QModelIndex songsIndex =
        Panes().FolderModel()->index(QString::fromStdString(songs.substr(0, songs.size() - 1)));
    ASSERT_TRUE(songsIndex.isValid());
    tree->setCurrentIndex(songsIndex);
    ASSERT_TRUE(WaitUntil([&] { return !Panes().Scanning() && Pane(1).size() == 5; }));
    EXPECT_EQ(Main().Settings().paneFolders[1], songs);
    // A folder that cannot be listed says so and the preset goes back to the one it had.
    Panes().ChooseFolder(root + "missing");
    EXPECT_EQ(Main().Settings().paneFolders[1], songs);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front().contains(QStringLiteral("missing")));
    EXPECT_EQ(Pane(1).size(), 5u);
}

TEST_F(PanesTest, SubFoldersAreListedDepthFirstWithAProgressWindow) {
    Kar("top.kar", "Top", "T");
    WriteFile(songs + "inner/deep.kar", KarFile("Deep", "D"));
    WriteFile(songs + "inner/more/deeper.kar", KarFile("Deeper", "D"));
    Start();
    ShowAndList();
    EXPECT_EQ(Pane().size(), 1u);
    bool progressShown = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (Panes().ProgressWindow() != nullptr) progressShown = true;
    });
    watcher.start(0);
    Panes().SubButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !Panes().Scanning(); }));
    EXPECT_TRUE(Main().Settings().subFolders);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"top", "deep", "deeper"}));
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(Panes().ProgressWindow(), nullptr);
}

TEST_F(PanesTest, TheColumnLayoutOfEachListIsKeptInTheSettings) {
    MakeFolder();
    Start();
    ShowAndList();
    QHeaderView* header = PaneView().Report()->header();
    header->resizeSection(2, 321);
    header->moveSection(3, 1);  // artist before index
    Main().close();
    program.reset();

    // The settings file now holds the layout, under the pane's own key.
    RegistryLoadResult saved = LoadRegistryFile(root + "config/registry.reg");
    ASSERT_TRUE(saved.store.ReadBinary("Zora\\Dir\\1", "Columns").has_value());
    program = std::make_unique<TTrovelaProgram>(std::move(saved.store), appDir, nullptr);
    QHeaderView* again = Main().Panes().ListView(0).Report()->header();
    EXPECT_EQ(again->sectionSize(2), 321);
    EXPECT_EQ(again->visualIndex(3), 1);
}

TEST_F(PanesTest, ExplorerModeShowsTheFoldersOwnFilesInsteadOfTheSongList) {
    MakeFolder();
    Start();
    ShowAndList();
    QToolButton* explorer = Panes().ExplorerButton();
    EXPECT_EQ(explorer->text(), QStringLiteral("Trovela"));
    explorer->click();
    EXPECT_EQ(explorer->text(), QStringLiteral("Windows"));
    auto* stack = qobject_cast<QStackedWidget*>(Panes().ExplorerList()->parentWidget());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), Panes().ExplorerList());
    QAbstractItemModel* explorerFiles = Panes().ExplorerList()->model();
    // The explorer lists every file of the folder, the ones the pane leaves out too.
    ASSERT_TRUE(WaitUntil([&] {
        return explorerFiles->rowCount(Panes().ExplorerList()->rootIndex()) >= 9;
    }));
    explorer->click();
    EXPECT_EQ(stack->currentWidget(), &PaneView());
    EXPECT_EQ(explorer->text(), QStringLiteral("Trovela"));
}

TEST_F(PanesTest, TheZipBrowserShowsAndHidesAnArchivesMembersOneByOneAndAllAtOnce) {
    MakeFolder();
    MakeZip(songs + "second.zip", {{"three.kar", KarFile("Three", "Tres")}});
    LibrarySettings settings;
    settings.zipAsFolders = false;
    Start(settings);
    ShowAndList();
    TFDirZip& zip = program->ZipBrowser();
    QListWidget* list = zip.List(0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(Pane().size(), 3u);
    zip.ToggleRow(list->item(0));  // album.zip
    EXPECT_EQ(Pane().size(), 5u);
    EXPECT_EQ(Caption(Pane(), 3), "one");
    EXPECT_EQ(Column(Pane(), 4, kColumnIndex), "5");  // renumbered
    EXPECT_TRUE(list->item(0)->data(TFDirZip::kShownRole).toBool());
    ASSERT_TRUE(ReaderDone());
    EXPECT_EQ(Column(Pane(), 3, kColumnTitle), "One");
    // "Tout ouvrir" adds only the archive not shown yet, and switches archive contents on.
    zip.OpenAll();
    EXPECT_EQ(Pane().size(), 6u);
    EXPECT_TRUE(Main().Settings().zipAsFolders);
    EXPECT_TRUE(Main().Action("ZipOption")->isChecked());
    // "Tout fermer" removes every member row and switches the option off.
    zip.CloseAll();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a song", "b song", "pair"}));
    EXPECT_FALSE(Main().Settings().zipAsFolders);
    EXPECT_FALSE(list->item(1)->data(TFDirZip::kShownRole).toBool());
}

}  // namespace
}  // namespace trovela::test
