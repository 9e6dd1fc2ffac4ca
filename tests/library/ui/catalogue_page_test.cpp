// The catalogue page through its widgets, off screen: rows added from a pane with their
// numbers and the duplicate question, saved and opened again equal, text lists converted on
// save, cut, copy and paste with the keys and the clipboard, dragging rows (QMimeData), comment
// rows, the row editor, renumbering, the "save changes?" question, erasing to the trash; and
// find, find next, go to index and path replacement over the current list.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "library/catalogue_file.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/find_dialog.h"
#include "library/ui/row_edit_dialog.h"
#include "library/ui/song_counter.h"
#include "library/ui/song_search.h"
#include "library_window_fixture.h"

namespace trovela::test {
namespace {

class CatalogueTest : public LibraryWindowTest {
  protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        Kar("alpha.kar", "Love me", "Ann");
        Kar("bravo.kar", "Bravo", "Bob");
        Kar("charlie.kar", "Charlie", "Lovers");
        Kar("delta.kar", "Delta", "Dan");
        LibrarySettings settings;
        settings.zipAsFolders = false;
        Start(settings);
        ShowAndList();
    }

    TCataloguePage& Page() { return Main().Catalogues(); }
    SongList& Rows() { return Page().Catalogue().rows(); }
    TSongListView& View() { return Page().ListView(); }

    void Add(std::vector<std::size_t> paneRows, bool append = true) {
        PaneView().SelectRows(paneRows);
        Page().AddToCatalogue(PaneView(), append);
    }

    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (const SongRow& row : Rows().rows()) out.push_back(row.IsComment() ? "#" : row.caption);
        return out;
    }
    std::vector<std::string> Numbers() {
        std::vector<std::string> out;
        for (const SongRow& row : Rows().rows()) out.push_back(std::string(row.Column(kColumnIndex)));
        return out;
    }

    void ShowCataloguePage() {
        Main().Pages()->setCurrentIndex(1);
        ProcessEvents();
    }
};

TEST_F(CatalogueTest, RowsAddedFromAPaneTakeTheNextNumberAndADuplicateIsAskedAbout) {
    Add({0});
    Add({2});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "charlie"}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(Rows(), 1, kColumnTitle), "Charlie");  // the pane's texts come along
    EXPECT_TRUE(Page().Catalogue().modified());
    // The same song right after itself: the question; No adds nothing, Yes adds it.
    Add({2});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("charlie est déja ajouté")));
    EXPECT_EQ(Rows().size(), 2u);
    answers.push_back(kIdYes);
    Add({2});
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3"}));
    // Two rows at once: no question. Before the selected row when not appending.
    View().SelectOnly(1);
    Add({1, 3}, false);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "bravo", "delta", "charlie", "charlie"}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "4", "5", "2", "3"}));
    // A catalogue numbered 1, 2, 5 gives the next song 6; "Re Index" numbers in order.
    ShowCataloguePage();
    EXPECT_EQ(Main().Counter().Count(), 5);
    Page().Renumber();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(CatalogueTest, ACatalogueSavedAndOpenedAgainIsEqualAndTheBoxRemembersIt) {
    Add({0, 1, 3});
    ShowCataloguePage();
    View().SelectOnly(1);
    dialogs.push_back([](QDialog& d) {
        static_cast<TKDFind&>(d).Edit()->setText(QStringLiteral("Première partie"));
        return true;
    });
    Page().InsertComment();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "#", "bravo", "delta"}));
    EXPECT_EQ(Main().Counter().Count(), 3);  // comment rows are not songs
    const std::string book = root + "books/book.jbk";
    std::filesystem::create_directories(root + "books");
    files.push_back(QString::fromStdString(book));
    Page().SaveCatalogueAs();
    ASSERT_TRUE(std::filesystem::exists(book));
    EXPECT_FALSE(Page().Catalogue().modified());
    EXPECT_EQ(Page().Box()->currentText().toStdString(), book);
    const std::vector<SongRow> saved(Rows().rows().begin(), Rows().rows().end());

    Page().NewCatalogue();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(questions.empty());  // nothing was modified since the save
    Page().Box()->setCurrentIndex(0);
    emit Page().Box()->activated(0);
    ASSERT_EQ(Rows().size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(Rows()[i].caption, saved[i].caption);
        EXPECT_EQ(Rows()[i].columns, saved[i].columns);
        EXPECT_EQ(Rows()[i].entry.Path, saved[i].entry.Path);
        EXPECT_EQ(Rows()[i].entry.Kind, saved[i].entry.Kind);
        EXPECT_EQ(Rows()[i].entry.Size, saved[i].entry.Size);
        EXPECT_EQ(Rows()[i].picture, saved[i].picture);
    }
    // The box is kept in the settings when the window closes.
    Main().close();
    ASSERT_FALSE(Main().Settings().catalogues.empty());
    EXPECT_EQ(Main().Settings().catalogues.front(), book);
}

TEST_F(CatalogueTest, SavingATextListAsksForTheConversionAndNoWritesNothing) {
    const std::string list = root + "list.cat";
    WriteText(list, songs + "\n" + "bravo.kar\n@A comment\n" + songs + "missing.kar\n");
    files.push_back(QString::fromStdString(list));
    ShowCataloguePage();
    Page().OpenCatalogueDialog();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"bravo", "#", "#"}));
    EXPECT_EQ(Column(Rows(), 2, kColumnTitle), "Erreur, missing.kar non trouvé");
    ASSERT_TRUE(ReaderDone());
    EXPECT_EQ(Column(Rows(), 0, kColumnTitle), "Bravo");  // the reader fills text-list rows
    Page().Renumber();
    Page().SaveCatalogue();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Seul le type .jbk")));
    EXPECT_FALSE(std::filesystem::exists(root + "list.jbk"));
    EXPECT_TRUE(Page().Catalogue().modified());
    answers.push_back(kIdYes);
    Page().SaveCatalogue();
    EXPECT_TRUE(std::filesystem::exists(root + "list.jbk"));
    EXPECT_FALSE(Page().Catalogue().modified());
    EXPECT_NE(Page().Box()->findText(QString::fromStdString(root + "list.jbk")), -1);
}

TEST_F(CatalogueTest, CutCopyAndPasteWorkWithTheKeysAndPutTheSongsOnTheClipboard) {
    Add({0, 1, 2, 3});
    ShowCataloguePage();
    QAbstractItemView* list = View().View();
    View().SelectRows({1, 2});
    QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "delta"}));
    EXPECT_EQ(Page().ClipboardRows().size(), 2u);
    EXPECT_EQ(View().SelectedRow(), std::optional<std::size_t>(1));  // where the cut began
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);  // before the selected row
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));  // numbers travel
    View().SelectOnly(3);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->urls().size(), 1);
    EXPECT_EQ(clip->urls()[0].toLocalFile().toStdString(), songs + "delta.kar");
    View().ClearSelection();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);  // nothing selected: at the end
    EXPECT_EQ(Captions(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "delta"}));
    // The pasted row is a new entry (its own serial), the copied one unchanged.
    EXPECT_NE(Rows()[3].serial, Rows()[4].serial);
    View().SelectOnly(0);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Captions().front(), "bravo");
    // On a pane the clipboard keys do nothing.
    Main().Pages()->setCurrentIndex(0);
    ProcessEvents();
    PaneView().SelectOnly(0);
    QTest::keyClick(PaneView().View(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Pane().size(), 4u);
}

TEST_F(CatalogueTest, DraggedRowsMoveInsideTheListOnlyAndKeepTheirNumbers) {
    Add({0, 1, 2, 3});
    ShowCataloguePage();
    TSongListModel& model = Page().Model();
    // Drag rows 0 and 2 and drop them before row 3.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0, 0), model.index(2, 0)}));
    ASSERT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
    model.dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"bravo", "alpha", "charlie", "delta"}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"2", "1", "3", "4"}));
    EXPECT_EQ(View().SelectedRows(), (std::vector<std::size_t>{1, 2}));
    // Dropped on the empty part of the list: to the end.
    std::unique_ptr<QMimeData> again(model.mimeData({model.index(0, 0)}));
    model.dropMimeData(again.get(), Qt::MoveAction, -1, -1, {});
    EXPECT_EQ(Captions().back(), "bravo");
    // Rows dragged from a pane are refused.
    TSongListModel& pane = Panes().Model(0);
    std::unique_ptr<QMimeData> foreign(pane.mimeData({pane.index(0, 0)}));
    EXPECT_FALSE(model.canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(Rows().size(), 4u);
    // Up and down move the selected row by one.
    View().SelectOnly(0);
    Page().MoveDown();
    EXPECT_EQ(Captions().front(), "charlie");
    EXPECT_EQ(View().SelectedRow(), std::optional<std::size_t>(1));
    Page().MoveUp();
    Page().MoveUp();  // the first row stays
    EXPECT_EQ(Captions().front(), "alpha");
}

TEST_F(CatalogueTest, TheRowEditorChangesARowsFieldsOrThePictureOfSeveralRows) {
    ASSERT_TRUE(ReaderDone());
    Add({0, 1});
    ShowCataloguePage();
    View().SelectOnly(0);
    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_EQ(edit.LineLabel(1)->text(), QStringLiteral("Titre"));
        EXPECT_EQ(edit.Line(1)->text(), QStringLiteral("Love me"));
        EXPECT_TRUE(edit.Line(0)->isReadOnly());  // a song's caption stays
        edit.Line(1)->setText(QStringLiteral("Love me tender"));
        edit.Line(3)->setText(QStringLiteral("Rock"));
        return true;
    });
    Page().EditRows();
    EXPECT_EQ(Column(Rows(), 0, kColumnTitle), "Love me tender");
    EXPECT_EQ(Column(Rows(), 0, kColumnStyle), "Rock");
    EXPECT_EQ(Rows()[0].columns.size(), 7u);
    View().SelectRows({0, 1});
    dialogs.push_back([](QDialog& d) {
        auto& edit = static_cast<TFEdit&>(d);
        EXPECT_FALSE(edit.Line(1)->isEnabled());
        edit.Line(TFEdit::kPictureLine)->setText(QStringLiteral("/pictures/stage.jpg"));
        return true;
    });
    Page().EditRows();
    EXPECT_EQ(Column(Rows(), 1, kColumnPicture), "/pictures/stage.jpg");
    EXPECT_EQ(Column(Rows(), 0, kColumnPicture), "/pictures/stage.jpg");
}

TEST_F(CatalogueTest, AModifiedCatalogueAsksBeforeClosingAndCancelKeepsTheWindow) {
    Add({0});
    answers.push_back(kIdCancel);
    Main().close();
    EXPECT_FALSE(Main().Closed());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("default.jbk est modifiee. Sauver?"));
    answers.push_back(kIdNo);
    Main().close();
    EXPECT_TRUE(Main().Closed());
}

TEST_F(CatalogueTest, ErasingMovesTheFileToTheTrashAndTakesItOutOfTheBox) {
    Add({0});
    const std::string book = root + "erase.jbk";
    files.push_back(QString::fromStdString(book));
    Page().SaveCatalogueAs();
    ASSERT_TRUE(std::filesystem::exists(book));
    answers.push_back(kIdYes);
    Page().EraseCatalogue();
    EXPECT_FALSE(std::filesystem::exists(book));
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(Page().Box()->findText(QString::fromStdString(book)), -1);
    EXPECT_EQ(Rows().size(), 1u);  // the rows stay
}

TEST_F(CatalogueTest, FindNextGoesRoundTheListAndGoToIndexJumpsToANumber) {
    TSongSearch& search = Main().Search();
    dialogs.push_back([](QDialog& d) {
        static_cast<TKDFind&>(d).Edit()->setText(QStringLiteral("love"));
        return true;
    });
    PaneView().SelectOnly(0);
    Main().Action("NewFind")->trigger();
    // "love" is in row 0's title and row 2's artist: the next after the selection is 2.
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(2));
    Main().Action("NextFind")->trigger();  // round to the top
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(0));
    search.SetLastFindText(QStringLiteral("nowhere"));
    search.FindNext(PaneView());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Recherche de nowhere infructueuse"));
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(0));
    // A digit typed in the list opens the dialog with it; even Cancel jumps there.
    dialogs.push_back([](QDialog& d) {
        EXPECT_EQ(static_cast<TKDFind&>(d).Edit()->text(), QStringLiteral("3"));
        return false;
    });
    QTest::keyClick(PaneView().View(), Qt::Key_3);
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(2));
    dialogs.push_back([](QDialog& d) {
        static_cast<TKDFind&>(d).Edit()->setText(QStringLiteral("4"));
        return true;
    });
    EXPECT_TRUE(search.GoToIndex(PaneView()));
    EXPECT_EQ(PaneView().SelectedRow(), std::optional<std::size_t>(3));
}

TEST_F(CatalogueTest, PathReplacementChangesPathsThatBeginWithTheFolderOnly) {
    Add({0, 1});
    ShowCataloguePage();
    Rows().Update(1, [&](SongRow& row) { row.entry.Path = "/elsewhere" + songs + "bravo.kar"; });
    View().SelectOnly(0);
    dialogs.push_back([&](QDialog& d) {
        auto& find = static_cast<TKDFind&>(d);
        EXPECT_TRUE(find.Edit2()->isVisibleTo(&find));
        EXPECT_EQ(find.Edit()->text().toStdString(), songs);  // proposed: the first row's folder
        find.Edit2()->setText(QStringLiteral("/media/karaoke/"));
        return true;
    });
    Page().Catalogue().SetModified(false);
    Page().ReplacePathsCommand();
    EXPECT_EQ(Rows()[0].entry.Path, "/media/karaoke/alpha.kar");
    EXPECT_EQ(Rows()[1].entry.Path, "/elsewhere" + songs + "bravo.kar");
    EXPECT_TRUE(Page().Catalogue().modified());
}

}  // namespace
}  // namespace trovela::test
