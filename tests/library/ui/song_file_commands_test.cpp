// The song lists as a file manager, through the library window off screen: captions edited
// to rename files (with companions, inside archives), rows sent to a private trash, rows
// dropped on the folder tree, files dropped from the desktop, and the lyrics command.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <set>

#include "library/extraction.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/song_file_commands.h"
#include "library/ui/zip_browser.h"
#include "library/zip_archive.h"
#include "library_window_fixture.h"
#include "lyrics/lyric_edit.h"
#include "lyrics/ui/lyric_editor.h"

namespace trovela::test {
namespace {

namespace fs = std::filesystem;

// Gives the bare file names directly inside the folder, without descending into subfolders. The
// set makes the result independent of directory order, so a test can compare the whole content at
// once and catch a leftover file as well as a missing one.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// The helpers here replay user input as Qt events on the real widgets. Their ASSERT checks return
// only from the helper itself: after a fatal failure in one of them the test body carries on, so
// later failures may just be consequences of the first.
class FileCommandsTest : public LibraryWindowTest {
  protected:
    // The base set-up runs first because root comes from it. XDG_DATA_HOME is where the desktop
    // trash lives, so pointing it below root keeps deleted songs out of the user's own trash and
    // lets the delete test look in root + "data/Trash/files".
    void SetUp() override {
        LibraryWindowTest::SetUp();
        setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    }

    // The first row with that caption wins, and nullopt means there is none. A row number holds
    // only until the list changes, so tests look it up again after each rename, move or delete.
    std::optional<std::size_t> RowOf(const std::string& caption, int preset = 0) {
        for (std::size_t i = 0; i < Pane(preset).size(); ++i)
            if (Pane(preset)[i].caption == caption) return i;
        return std::nullopt;
    }

    // Edits a row's caption as a user does: F2, the new text, Enter.
    void EditCaption(const std::string& caption, const QString& typed) {
        const std::optional<std::size_t> row = RowOf(caption);
        ASSERT_TRUE(row) << caption;
        // Selection and current index are set separately: the commands work on selected rows,
        // while F2 in a Qt item view edits the current index.
        PaneView().SelectOnly(*row);
        QAbstractItemView* view = PaneView().View();
        view->setCurrentIndex(view->model()->index(static_cast<int>(*row), 0));
        Main().activateWindow();
        view->setFocus();
        ProcessEvents();
        QTest::keyClick(view, Qt::Key_F2);
        // Qt item views make the cell editor a child of their viewport, so finding a QLineEdit
        // there is the sign that editing has begun.
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "F2 opens the caption's editor "
                                   << " " << view->currentIndex().row() << " " << *row << " "
                                   << view->model()->flags(view->currentIndex()) << " "
                                   << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->objectName().toStdString()
                                           : "none");
        // With the old caption selected, the first key typed replaces it; otherwise the new text
        // could end up joined to the old.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        // Qt's standard delegates queue the commit on Return instead of doing it at once, so the
        // events must be processed before the caller looks at the files or rows.
        QTest::keyClick(editor, Qt::Key_Return);
        ProcessEvents();
    }

    // Runs a pop-up item of the pane's list on the selected rows.
    void MenuItem(const char* name) {
        QMenu menu;
        ASSERT_TRUE(Panes().ExtendMenu);
        Panes().ExtendMenu(menu, PaneView());
        // The item is found by its object name, not its visible text, and triggered without the
        // menu being shown. The menu is local and takes its actions with it when the helper
        // returns.
        auto* action = menu.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        ProcessEvents();
    }

    // All captions are turned into row numbers before anything is selected, so an unknown caption
    // stops the helper with the earlier selection still in place.
    void SelectCaptions(const std::vector<std::string>& captions) {
        std::vector<std::size_t> rows;
        for (const std::string& c : captions) {
            const std::optional<std::size_t> row = RowOf(c);
            ASSERT_TRUE(row) << c;
            rows.push_back(*row);
        }
        PaneView().SelectRows(rows);
    }

    // Drops the selected rows of pane 1 on a folder of the tree, as a drag would deliver them.
    void DropOnTree(const std::string& folder, Qt::KeyboardModifiers modifiers) {
        QTreeView* tree = Panes().FolderTree();
        QFileSystemModel* model = Panes().FolderModel();
        // The tree lists folders as it reads them: wait until the target is on screen.
        QPoint at;
        // The condition also computes the drop point. It holds only when the folder is known to
        // the model, scrolled into view and found again by indexAt at the centre of its rectangle;
        // until then a drop at that point could land on another folder or on none.
        ASSERT_TRUE(WaitUntil([&] {
            const QModelIndex index = model->index(QString::fromStdString(folder));
            if (!index.isValid()) return false;
            tree->scrollTo(index);
            at = tree->visualRect(index).center();
            return tree->indexAt(at) == index;
        }));
        QModelIndexList rows;
        for (std::size_t r : PaneView().SelectedRows())
            rows.push_back(PaneView().Model().index(static_cast<int>(r), 0));
        // The payload comes from the list's own model, so the tree receives what a real drag
        // carries. The caller owns the object, and the events keep only a plain pointer to it, so
        // it has to outlive both of them.
        std::unique_ptr<QMimeData> mime(PaneView().Model().mimeData(rows));
        // Copy and move are both offered, which leaves the choice to the keyboard modifiers. The
        // enter event goes first, as in a real drag, and must be accepted before the drop is sent.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                              modifiers);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                        modifiers);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        ProcessEvents();
    }
};

TEST_F(FileCommandsTest, EditingACaptionRenamesTheFileWithItsCompanions) {
    Kar("old song.kar", "T", "A");
    WriteFile(songs + "duet.mid", KarFile("x", "y"));
    WriteText(songs + "duet.txk", "Duet\nBoth\n");
    Start();
    ShowAndList();

    EditCaption("old song", "new song");
    EXPECT_TRUE(RowOf("new song"));
    // The row's stored path must follow the rename along with its caption, since later commands on
    // the row use that path to reach the file.
    EXPECT_EQ(Pane()[*RowOf("new song")].entry.Path, songs + "new song.kar");
    EditCaption("duet", "trio");
    EXPECT_EQ(Names(songs), (std::set<std::string>{"new song.kar", "trio.txk", "trio.mid"}));
    // The streamed part is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();

    // A name taken: the reason is shown and nothing moves.
    Kar("taken.kar", "T", "A");
    EditCaption("new song", "taken");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("the name is taken")) << messages[0].toStdString();
    EXPECT_TRUE(RowOf("new song"));
    EXPECT_TRUE(fs::exists(songs + "new song.kar"));

    // A read-only song gets no caption editor: the box says why.
    messages.clear();
    ::chmod((songs + "new song.kar").c_str(), 0444);
    // EditCaption cannot serve here because it insists that an editor opens, so its steps are
    // repeated up to the F2 key.
    const std::optional<std::size_t> row = RowOf("new song");
    ASSERT_TRUE(row);
    QAbstractItemView* view = PaneView().View();
    view->setCurrentIndex(view->model()->index(static_cast<int>(*row), 0));
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(view->viewport()->findChild<QLineEdit*>(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("lecture seule")) << messages[0].toStdString();
    EXPECT_TRUE(fs::exists(songs + "new song.kar"));
}

TEST_F(FileCommandsTest, EditingAMembersCaptionRenamesItInItsArchive) {
    MakeZip(songs + "album.zip",
            {{"sub/one.kar", KarFile("One", "Uno")}, {"two.kar", KarFile("Two", "Dos")}});
    LibrarySettings settings;
    // Must be set before Start: with it the members of album.zip appear as rows of their own,
    // under captions such as "one".
    settings.zipAsFolders = true;
    Start(settings);
    ShowAndList();
    ASSERT_TRUE(RowOf("one"));
    EditCaption("one", "first");
    ASSERT_TRUE(RowOf("first")) << (messages.empty() ? "" : messages[0].toStdString());
    // The typed caption has no extension and the member keeps its own: "first" becomes
    // "first.kar". The folder part goes, so sub/one.kar ends up at the top level of the archive.
    EXPECT_EQ(Pane()[*RowOf("first")].entry.MemberName, "first.kar");
    // Opened afresh from disk, so the check sees what was written to the archive and not what the
    // pane remembers.
    const ZipArchive zip = ZipArchive::Open(songs + "album.zip");
    std::set<std::string> members;
    for (const ZipMember& m : zip.Members()) members.insert(m.name);
    EXPECT_EQ(members, (std::set<std::string>{"first.kar", "two.kar"}));
}

TEST_F(FileCommandsTest, DeletingRowsSendsTheirFilesToTheTrashAfterAsking) {
    WriteFile(songs + "duet.mid", KarFile("x", "y"));
    WriteText(songs + "duet.txk", "Duet\nBoth\n");
    Kar("keep.kar", "K", "K");
    Kar("gone.kar", "G", "G");
    Start();
    ShowAndList();
    const std::size_t rows = Pane().size();

    SelectCaptions({"duet", "gone", "keep"});
    // The answers are used up in question order, one for each selected row: yes for duet, yes for
    // gone, no for keep. The companion duet.txk brings no question of its own, so four files on
    // disk give three questions.
    answers = {kIdYes, kIdYes, kIdNo};
    MenuItem("effacer1");
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0], QString::fromStdString(" Supprimer " + songs + "duet.txk?"));
    EXPECT_EQ(Names(songs), (std::set<std::string>{"keep.kar"}));
    EXPECT_EQ(Names(root + "data/Trash/files"),
              (std::set<std::string>{"duet.txk", "duet.mid", "gone.kar"}));
    // Three files went to the trash but only two rows leave, because duet.mid and duet.txk share
    // one row.
    EXPECT_EQ(Pane().size(), rows - 2);
    EXPECT_TRUE(RowOf("keep"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileCommandsTest, DeletingAMemberRowRemovesItFromTheArchive) {
    MakeZip(songs + "album.zip",
            {{"one.kar", KarFile("One", "Uno")}, {"two.kar", KarFile("Two", "Dos")}});
    LibrarySettings settings;
    settings.zipAsFolders = true;
    Start(settings);
    ShowAndList();
    SelectCaptions({"one"});
    answers = {kIdYes};
    MenuItem("effacer1");
    ASSERT_EQ(questions.size(), 1u);
    // A member is named in the question as archive path, slash, member name, so the user can tell
    // that one song is being deleted and not the whole archive.
    EXPECT_TRUE(questions[0].contains("album.zip/one.kar")) << questions[0].toStdString();
    EXPECT_FALSE(RowOf("one"));
    const ZipArchive zip = ZipArchive::Open(songs + "album.zip");
    ASSERT_EQ(zip.Members().size(), 1u);
    EXPECT_EQ(zip.Members()[0].name, "two.kar");
}

TEST_F(FileCommandsTest, RowsDroppedOnTheTreeAreCopiedOrWithAltMoved) {
    WriteText(songs + "tune.mp3", "mp3");
    WriteText(songs + "tune.txt", "lyrics");
    WriteText(songs + "tune.lrc", "[00:01]la");
    const std::string target = root + "target";
    fs::create_directories(target);
    Start();
    ShowAndList();
    ASSERT_TRUE(RowOf("tune"));

    SelectCaptions({"tune"});
    DropOnTree(target, Qt::NoModifier);
    // Only one row was dragged, yet three files arrive: the .txt and .lrc of the same base name
    // travel with the .mp3.
    EXPECT_EQ(Names(target), (std::set<std::string>{"tune.mp3", "tune.txt", "tune.lrc"}));
    EXPECT_EQ(Names(songs).count("tune.mp3"), 1u);
    EXPECT_TRUE(RowOf("tune")) << "a copy keeps the row";

    // Emptying the target makes sure the files found after the second drop were brought by the
    // move and are not left from the copy.
    fs::remove_all(target);
    fs::create_directories(target);
    SelectCaptions({"tune"});
    DropOnTree(target, Qt::AltModifier);
    EXPECT_EQ(Names(target), (std::set<std::string>{"tune.mp3", "tune.txt", "tune.lrc"}));
    EXPECT_EQ(Names(songs).count("tune.mp3"), 0u);
    EXPECT_FALSE(RowOf("tune")) << "a move takes the row away";

    // A drag from anything but a song list is refused.
    QMimeData other;
    other.setText("x");
    QTreeView* tree = Panes().FolderTree();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(FileCommandsTest, AnArchiveRowOfTheZipBrowserDroppedOnTheTreeIsCopiedOrWithAltMoved) {
    MakeZip(songs + "album.zip", {{"one.kar", KarFile("One", "Uno")}});
    const std::string target = root + "target";
    fs::create_directories(target);
    LibrarySettings settings;
    settings.zipAsFolders = true;
    Start(settings);
    ShowAndList();
    ASSERT_TRUE(RowOf("one"));
    QListWidget* zips = program->ZipBrowser().List(0);
    ASSERT_EQ(zips->count(), 1);
    QTreeView* tree = Panes().FolderTree();
    QFileSystemModel* model = Panes().FolderModel();
    // The tree lists folders as it reads them (and again when they change): the target's
    // place is looked up before each drop.
    QPoint at;
    // The early return of ASSERT_TRUE leaves only this lambda, which therefore has to return void.
    // The drop point is captured by reference and computed anew on each call.
    auto dropRow = [&](Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(WaitUntil([&] {
            const QModelIndex index = model->index(QString::fromStdString(target));
            if (!index.isValid()) return false;
            tree->scrollTo(index);
            at = tree->visualRect(index).center();
            return tree->indexAt(at) == index;
        }));
        QMimeData mime;
        mime.setData(TFDirZip::kMimeType, "0 0");
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              modifiers);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        modifiers);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        ProcessEvents();
    };
    dropRow(Qt::NoModifier);
    EXPECT_TRUE(fs::exists(target + "/album.zip"));
    EXPECT_TRUE(fs::exists(songs + "album.zip"));
    EXPECT_EQ(zips->count(), 1);
    EXPECT_TRUE(RowOf("one"));

    // Moving onto a folder that has it already is refused with nothing changed.
    dropRow(Qt::AltModifier);
    // A count of exactly one also shows that the successful copy before it gave no message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("the name is taken")) << messages[0].toStdString();
    EXPECT_TRUE(fs::exists(songs + "album.zip"));

    // With the earlier copy gone the name is free again, so the same move that was just refused
    // can now succeed.
    fs::remove(target + "/album.zip");
    dropRow(Qt::AltModifier);
    EXPECT_TRUE(fs::exists(target + "/album.zip"));
    EXPECT_FALSE(fs::exists(songs + "album.zip"));
    EXPECT_EQ(zips->count(), 0);
    EXPECT_FALSE(RowOf("one")) << "the moved archive's member rows leave the pane";
}

TEST_F(FileCommandsTest, FilesDroppedFromTheDesktopAreAddedToTheListOnShow) {
    Kar("a.kar", "A", "A");
    // Lies outside the listed songs folder, so rows with these paths can only come from the drop.
    const std::string elsewhere = root + "elsewhere/";
    fs::create_directories(elsewhere + "folder");
    WriteFile(elsewhere + "one.kar", KarFile("One", "1"));
    WriteFile(elsewhere + "two.mid", KarFile("Two", "2"));
    WriteFile(elsewhere + "three.kar", KarFile("Three", "3"));
    WriteText(elsewhere + "notes.doc", "x");
    Start();
    ShowAndList();
    Main().findChild<QTabWidget*>()->setCurrentIndex(1);
    ProcessEvents();
    // A reference to the live list, so its size changes with each drop, while the saved count
    // marks where the dropped rows begin.
    SongList& catalogue = Main().Catalogues().ListView().Model().List();
    const std::size_t before = catalogue.size();

    QMimeData mime;
    // The order is deliberately not alphabetical: rows at before and before + 2 being one.kar and
    // three.kar shows that the drop order is kept.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(elsewhere + "one.kar")),
                  QUrl::fromLocalFile(QString::fromStdString(elsewhere + "two.mid")),
                  QUrl::fromLocalFile(QString::fromStdString(elsewhere + "three.kar"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &drop);
    // sendEvent returns only after the event is handled, so the rows can be counted without
    // processing events first.
    ASSERT_EQ(catalogue.size(), before + 3);
    EXPECT_EQ(catalogue[before].entry.Path, elsewhere + "one.kar");
    EXPECT_EQ(catalogue[before + 2].entry.Path, elsewhere + "three.kar");

    // A file of another kind adds nothing; a folder becomes a comment row.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(elsewhere + "notes.doc")),
                  QUrl::fromLocalFile(QString::fromStdString(elsewhere + "folder"))});
    QDragEnterEvent enterAgain(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                               Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &enterAgain);
    QDropEvent second(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Main(), &second);
    // Three songs from the first drop plus one row for the folder make before + 4; notes.doc adds
    // none.
    ASSERT_EQ(catalogue.size(), before + 4);
    EXPECT_TRUE(catalogue[before + 3].IsComment());

    // The catalogue's pop-up has the lyrics and properties items, not the file delete.
    QMenu menu;
    ASSERT_TRUE(Main().Catalogues().ExtendMenu);
    Main().Catalogues().ExtendMenu(menu, Main().Catalogues().ListView());
    EXPECT_NE(menu.findChild<QAction*>("Lyrics1"), nullptr);
    EXPECT_EQ(menu.findChild<QAction*>("effacer1"), nullptr);
    // The menu was built before this selection, so the properties item has to read the selected
    // row when triggered. Row before + 1 is two.mid, the second file dropped.
    Main().Catalogues().ListView().SelectOnly(before + 1);
    menu.findChild<QAction*>("Properties1")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QString::fromStdString(elsewhere + "two.mid")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("read-write")) << messages[0].toStdString();
}

TEST_F(FileCommandsTest, TheLyricsCommandOpensTheEditorOnTheRowsSongAndSavesBackIntoTheArchive) {
    MakeZip(songs + "album.zip", {{"one.kar", KarFile("One", "Uno")}});
    WriteText(songs + "tune.mp3", "mp3");
    WriteText(songs + "tune.lrc", "[00:01]la");
    LibrarySettings settings;
    settings.zipAsFolders = true;
    Start(settings);
    ShowAndList();
    std::vector<QString> opened;
    QPointer<TFEditLyr> editor;
    // Both hooks only record what the command asks for: a path for a song whose lyrics lie in a
    // text file, or the editor window for a karaoke song. The QPointer turns null by itself if
    // that window is destroyed.
    Main().FileCommands().OpenTextFile = [&](const QString& path) { opened.push_back(path); };
    Main().FileCommands().EditorOpened = [&](TFEditLyr* e) { editor = e; };

    SelectCaptions({"tune"});
    Main().findChild<QAction*>("Editmidi1")->trigger();
    EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString(songs + "tune.lrc")}));
    EXPECT_TRUE(editor.isNull()) << "an MP3 song has no editor";

    SelectCaptions({"one"});
    Main().findChild<QAction*>("Editmidi1")->trigger();
    ASSERT_FALSE(editor.isNull());
    TLyricEdit& edit = editor->Edit();
    std::optional<std::size_t> title;
    for (std::size_t r = 0; r < edit.RowCount(); ++r)
        if (edit.Rows()[r].text == "@TOne") title = r;
    ASSERT_TRUE(title);
    ASSERT_TRUE(edit.SetText(*title, "@TFirst"));
    ASSERT_TRUE(editor->SaveClick());
    ProcessEvents();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();

    // The archive holds the edited song.
    const ZipArchive zip = ZipArchive::Open(songs + "album.zip");
    // Still one member, so saving replaced the song in the archive and did not add a second copy
    // beside it.
    ASSERT_EQ(zip.Members().size(), 1u);
    const std::vector<std::uint8_t> bytes = zip.ReadMember(0, 1 << 20);
    // A separate TLyricEdit parses the saved bytes, so the new title is proved to be in the
    // archive and not just in the open editor's rows.
    TLyricEdit reread;
    reread.OpenFromBytes(bytes, "one.kar");
    bool found = false;
    for (const TLyricRow& row : reread.Rows()) found = found || row.text == "@TFirst";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace trovela::test
