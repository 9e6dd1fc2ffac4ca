// The lyrics editor window off screen: cells edited through their editors as a user types,
// the buttons, and what reaches the song file (re-read through the song reader).
#include "lyrics/ui/lyric_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "common/song_builder.h"

namespace trovela {
namespace {

// Runs the real editor window against a small karaoke song written afresh for each test. Open()
// hands the window callbacks that record its calls in the fixture and answer its questions from
// answerYes and saveAsChoice, so no dialog appears. A test then types into cells or clicks buttons
// and checks the model, those records and the file, which is read back through a new TLyricEdit so
// that the window's own state cannot hide a bad write. Closing releases the window through a
// deferred delete, which the helpers must flush before a test looks at the pointer.
std::vector<std::pair<int, std::string>> TypesAndTexts(const std::string& path) {
    TLyricEdit reread;
    reread.Open(path);
    std::vector<std::pair<int, std::string>> out;
    for (const TLyricRow& row : reread.Rows()) out.push_back({row.type, row.text});
    return out;
}

class LyricEditorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir = std::filesystem::temp_directory_path() /
              ("trovela-lyric-editor-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so what an interrupted run left under this name is
        // cleared first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "lune.kar").string();
        // The song reads back as four rows: two header texts, then the syllables at ticks 480 and
        // 960 as rows 2 and 3.
        test::WriteFile(path, test::KaraokeSong("Lune", {{480, "\\Au ", 60}, {960, "clair", 62}}));
    }
    void TearDown() override {
        // The pointer is null when the window has already released itself, and deleting null does
        // nothing. A window still open must go before its folder does.
        delete window.data();
        std::filesystem::remove_all(dir);
    }

    // A window with its questions answered by the test.
    void Open() {
        // The callbacks capture the fixture, so the window must not outlive it; TearDown sees to
        // that.
        TFEditLyr::Links links;
        links.Saved = [this](const std::string& p, bool own) { saved.push_back({p, own}); };
        links.Cancelled = [this] { ++cancelled; };
        links.AskYesNo = [this](const QString& text) {
            questions.push_back(text);
            return answerYes;
        };
        links.Warning = [this](const QString& text) { warnings.push_back(text); };
        links.SaveFile = [this](const QString&, const QString&) { return saveAsChoice; };
        window = new TFEditLyr(std::move(links));
        window->Load(path, QStringLiteral("lune.kar"));
        window->show();
        // A failed ASSERT here leaves only Open(), not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Opens the cell's editor as a double click does and returns it.
    template <typename Editor>
    Editor* EditCell(int row, int column) {
        QTableView* grid = window->Grid();
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        // The view makes its cell editors children of the viewport. The result is null when no
        // editor opened or when it is of another widget type, so callers check it first.
        return grid->viewport()->findChild<Editor*>();
    }

    // Clicks a button, then lets a window that closed be released.
    void Click(const char* button) {
        // The button is found by its object name, not by the label it shows.
        auto* b = window->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        // A deferred delete waits for an event loop that the test does not run, so it is delivered
        // by hand. Without this the QPointer would still be set after a close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Close() {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::filesystem::path dir;
    std::string path;
    // Turns null by itself when the window is destroyed, which is how the tests see that it was
    // released.
    QPointer<TFEditLyr> window;
    // The path written, and whether it was the song's own file (true) or a copy (false).
    std::vector<std::pair<std::string, bool>> saved;
    int cancelled = 0;
    std::vector<QString> questions;
    std::vector<QString> warnings;
    bool answerYes = false;
    // Empty stands for a Save as dialog that the user cancelled.
    QString saveAsChoice;
};

TEST_F(LyricEditorWindow, ShowsOneRowPerTextEventWithTheTypeNumberHidden) {
    Open();
    QTableView* grid = window->Grid();
    EXPECT_EQ(window->windowTitle(), "lune.kar");
    ASSERT_EQ(grid->model()->rowCount(), 4);
    std::vector<QString> headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers.push_back(grid->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers,
              (std::vector<QString>{"Track", "event", "delta", "Type", "Lyrics", "typenum"}));
    // The column is hidden only in the view; the model still holds it, and other tests read it
    // there.
    EXPECT_TRUE(grid->isColumnHidden(TLyricEditModel::kTypeNumber));
    EXPECT_EQ(grid->model()->index(3, TLyricEditModel::kText).data().toString(), "clair");
    EXPECT_EQ(grid->model()->index(3, TLyricEditModel::kTick).data().toInt(), 960);
    EXPECT_EQ(window->CurrentRow(), 0);
    // Track and event number are not editable.
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, TLyricEditModel::kTrack)) &
                 Qt::ItemIsEditable);
    // The text column takes the room the others leave.
    const int right = grid->columnViewportPosition(TLyricEditModel::kText) +
                      grid->columnWidth(TLyricEditModel::kText);
    // The right edge of the text column may fall up to 60 pixels short of the viewport's, but not
    // beyond it, which would bring up scrolling.
    EXPECT_GT(right, grid->viewport()->width() - 60);
    EXPECT_LE(right, grid->viewport()->width());
}

TEST_F(LyricEditorWindow, EditsTypedInTheCellsAreSavedToTheSongsOwnFile) {
    Open();
    auto* text = EditCell<QLineEdit>(3, TLyricEditModel::kText);
    ASSERT_NE(text, nullptr);
    // With the old text selected, typing replaces "clair" instead of adding to it.
    text->selectAll();
    QTest::keyClicks(text, "claire");
    QTest::keyClick(text, Qt::Key_Return);

    auto* kind = EditCell<QComboBox>(3, TLyricEditModel::kType);
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->count(), 6);
    ASSERT_EQ(kind->currentText(), "Text");
    // Picking an item from the drop-down list is the edit.
    kind->setCurrentIndex(kind->findText("Lyric"));
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it itself.
    emit kind->activated(kind->currentIndex());
    EXPECT_EQ(window->Grid()->model()->index(3, TLyricEditModel::kTypeNumber).data().toInt(), 5);

    auto* tick = EditCell<QSpinBox>(2, TLyricEditModel::kTick);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->minimum(), 0);
    tick->selectAll();
    // Row 2 moves from tick 480 to 500, still ahead of row 3 at 960, so the order of the rows does
    // not change.
    QTest::keyClicks(tick, "500");
    QTest::keyClick(tick, Qt::Key_Return);

    Click("Save1");
    EXPECT_EQ(saved, (std::vector<std::pair<std::string, bool>>{{path, true}}));
    EXPECT_TRUE(window.isNull()) << "the window is released after a save";
    EXPECT_TRUE(questions.empty());
    const auto rows = TypesAndTexts(path);
    EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{
                        {1, "@KMIDI KARAOKE FILE"}, {1, "@TLune"}, {1, "\\Au "}, {5, "claire"}}));
    TLyricEdit reread;
    reread.Open(path);
    EXPECT_EQ(reread.Rows()[2].tick, 500);
}

TEST_F(LyricEditorWindow, InsertAndDeleteButtonsActOnTheCurrentRow) {
    Open();
    window->Grid()->setCurrentIndex(window->Grid()->model()->index(2, TLyricEditModel::kText));
    Click("Cinsert");
    ASSERT_EQ(window->Grid()->model()->rowCount(), 5);
    EXPECT_EQ(window->CurrentRow(), 3);
    // The new row carries the text of row 2, the row that was current when the button was clicked.
    EXPECT_EQ(window->Grid()->model()->index(3, TLyricEditModel::kText).data().toString(), "\\Au ");
    EXPECT_EQ(window->Grid()->model()->index(4, TLyricEditModel::kEvent).data().toInt(), 4);
    // Row 4 is now "clair", pushed down by the insertion. Deleting it leaves the two equal
    // syllables that the file is checked for below.
    window->Grid()->setCurrentIndex(window->Grid()->model()->index(4, TLyricEditModel::kText));
    Click("Cdelete");
    ASSERT_EQ(window->Grid()->model()->rowCount(), 4);
    EXPECT_EQ(window->CurrentRow(), 3) << "the row above the deleted last row becomes current";
    Click("Save1");
    EXPECT_EQ(TypesAndTexts(path),
              (std::vector<std::pair<int, std::string>>{
                  {1, "@KMIDI KARAOKE FILE"}, {1, "@TLune"}, {1, "\\Au "}, {1, "\\Au "}}));
}

TEST_F(LyricEditorWindow, ClosingWithChangesAsksAndNoKeepsTheFile) {
    Open();
    const auto before = TypesAndTexts(path);
    // Row 0 is current after opening, so this removes the first header text and gives the window a
    // change to ask about.
    Click("Cdelete");
    Close();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QString::fromUtf8("lune.kar est modifié. Sauver?"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(TypesAndTexts(path), before);
}

TEST_F(LyricEditorWindow, YesToTheQuestionSavesAsAndACancelledDialogKeepsTheWindow) {
    Open();
    Click("Cdelete");
    answerYes = true;
    // The answer is yes but saveAsChoice is still empty, so the close is called off.
    Close();
    EXPECT_FALSE(window.isNull()) << "nothing written: the changes stay on screen";
    EXPECT_TRUE(window->isVisible());

    saveAsChoice = QString::fromStdString((dir / "copy.kar").string());
    Close();
    EXPECT_TRUE(window.isNull());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], std::make_pair((dir / "copy.kar").string(), false));
    EXPECT_EQ(TypesAndTexts((dir / "copy.kar").string()).size(), 3u);
    EXPECT_EQ(TypesAndTexts(path).size(), 4u) << "Save as leaves the song's own file";
    EXPECT_EQ(cancelled, 0);
}

TEST_F(LyricEditorWindow, AFailedSaveWarnsAndKeepsTheWindowAndItsRows) {
    Open();
    Click("Cdelete");
    // The folder "gone" is never created, so the file cannot be written there.
    saveAsChoice = QString::fromStdString((dir / "gone" / "x.kar").string());
    Click("SaveAs1");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains("gone")) << warnings[0].toStdString();
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(window->Grid()->model()->rowCount(), 3);
    EXPECT_TRUE(saved.empty());
}

TEST_F(LyricEditorWindow, CancelClosesWithoutWriting) {
    Open();
    const auto before = TypesAndTexts(path);
    Click("Cdelete");
    // Unlike closing the window, this button drops the changes without a question.
    Click("Cancel1");
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(TypesAndTexts(path), before);
}

}  // namespace
}  // namespace trovela
