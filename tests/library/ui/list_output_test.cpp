// The list on show as a listing file, printed into a PDF (read back with pdftotext) and in
// the print preview, off screen; without a printer neither prints nor previews.

#include <QAction>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTabWidget>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "library/ui/catalogue_page.h"
#include "library/ui/list_output.h"
#include "library/ui/play_log_page.h"
#include "library_window_fixture.h"
#include "platform/file_io.h"

namespace trovela::test {
namespace {

// The text of each page of a PDF, as pdftotext reads it (pages end with a form feed).
std::vector<std::string> PdfPages(const std::string& pdf) {
    const std::string text = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + text + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(text, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> pages;
    std::string page;
    for (char c : all.str()) {
        // A page is stored when its form feed arrives, so "A\fB\f" gives two pages, and text after
        // the last form feed is dropped.
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}

class ListOutputTest : public LibraryWindowTest {
  protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        Start();
        ShowAndList();
        // A catalogue of 100 songs on show.
        std::vector<SongRow> rows;
        // Numbers are padded so that no title is the start of another: unpadded, "Title 1" would
        // also be found in "Title 10". Row 7 gets the caption "song007" and the columns "7",
        // "Title 007" and "Artist".
        for (int i = 1; i <= 100; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            SongRow row;
            row.caption = std::string("song") + number;
            row.columns = {std::to_string(i), std::string("Title ") + number, "Artist"};
            row.entry = TKItem::FromPath(songs + row.caption + ".kar");
            rows.push_back(std::move(row));
        }
        Main().Catalogues().Catalogue().rows().Assign(std::move(rows));
        // The catalogue has to be the list on show, since that is the one printed and written to
        // the listing file. The wait for the reader matters too, because printing is refused while
        // it is busy.
        Main().Pages()->setCurrentIndex(1);
        ProcessEvents();
        ASSERT_TRUE(ReaderDone());
        pdf = root + "print.pdf";
        Output().HasPrinter = [] { return true; };
        // Output goes to a PDF in the test's folder, so no real printer is needed. The path is
        // read through `this` when the printer is set up.
        Output().SetUpPrinter = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
        };
    }
    TListOutput& Output() { return Main().ListOutput(); }

    std::string pdf;
};

TEST_F(ListOutputTest, PrintingGivesPagesOfFortyRowsWithEveryRowListed) {
    Main().Action("Print1")->trigger();
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    // The first row of each page, plus 101 as the end of the last: the pages hold rows 1 to 40, 41
    // to 80 and 81 to 100.
    const int firstOf[] = {1, 41, 81, 101};
    for (int p = 0; p < 3; ++p) {
        EXPECT_NE(pages[p].find("Titre"), std::string::npos) << "column captions on page " << p + 1;
        std::string packed = pages[p];  // pdftotext keeps the words, not the blanks between them
        std::erase_if(packed, [](char c) { return c == ' ' || c == '\n'; });
        EXPECT_NE(packed.find(std::to_string(p + 1) + "/3"), std::string::npos) << pages[p];
        for (int i = 1; i <= 100; ++i) {
            char title[24];
            std::snprintf(title, sizeof title, "Title %03d", i);
            // Compared in both directions below, so a row repeated on a second page fails too. Row
            // 40 belongs to p = 0 because 40 < 41, and row 41 to p = 1.
            const bool here = i >= firstOf[p] && i < firstOf[p + 1];
            EXPECT_EQ(pages[p].find(title) != std::string::npos, here) << title << " on page " << p + 1;
        }
    }
}

TEST_F(ListOutputTest, ThePreviewShowsThePagesAndNothingHappensWithoutAPrinter) {
    Output().Preview();
    QPrintPreviewDialog* preview = Output().PreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Trovela:  Preview"));
    ProcessEvents();
    auto* pane = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pane, nullptr);
    // Asks for the pages to be painted at once, so the page count is up to date when it is read.
    pane->updatePreview();
    EXPECT_EQ(pane->pageCount(), 3);
    // This window has to be gone before the second half, where a null PreviewWindow shows that no
    // new one was opened.
    preview->close();
    ProcessEvents();

    Output().HasPrinter = [] { return false; };
    Main().Action("Print1")->trigger();
    Main().Action("Apercuimpression1")->trigger();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(Output().PreviewWindow(), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ListOutputTest, TheListingFileHoldsTheListOnShowWithTheSeparator) {
    Main().Settings().separator = ";";
    files.push_back(QString::fromStdString(root + "book"));  // the extension is added
    Main().Action("Listing1")->trigger();
    const Bytes bytes = ReadWholeFile(root + "book.lst");
    const std::string text(bytes.begin(), bytes.end());
    // The caption is written between the first column and the rest: columns "1", "Title 001",
    // "Artist" and caption "song001" make this line. The + 2 keeps the line end in the comparison.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "1 ; song001 ; Title 001 ; Artist\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
    // `root` ends in a slash and the remembered folder does not, hence the chopped character.
    EXPECT_EQ(Output().ListingFolder(), QString::fromStdString(root).chopped(1));
    // A file that cannot be written says why.
    files.push_back(QString::fromStdString(root + "no-such-folder/book.lst"));
    Main().Action("Listing1")->trigger();
    // A single message also shows that the first, successful save reported nothing, and the check
    // guards the index below.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no-such-folder")));
}

TEST_F(ListOutputTest, WhileTitlesAreStillBeingReadPrintingSaysToWait) {
    std::vector<SongRow> rows;
    for (const char* name : {"a", "b", "c", "d"}) {
        Kar(std::string(name) + ".kar", std::string("Title ") + name, "Artist");
        SongRow row;
        row.caption = name;
        row.columns = {"1"};  // no title yet: the reader has work
        row.entry = TKItem::FromPath(songs + name + ".kar");
        rows.push_back(std::move(row));
    }
    Main().Catalogues().Catalogue().rows().Assign(std::move(rows));
    Main().Reader().Throttle();  // each row waits 100 ms more
    Main().Reader().Restart();
    // The refusal can be tested only while the reader is busy, so the test stops here if it
    // finished too soon.
    ASSERT_FALSE(Main().Reader().IsIdle());
    Main().Action("Print1")->trigger();
    Main().Action("Apercuimpression1")->trigger();
    EXPECT_EQ(messages, std::vector<QString>(2, QStringLiteral("La liste n'est pas encore terminée. Attendez SVP")));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(Output().PreviewWindow(), nullptr);
    Main().Reader().Unthrottle();
    ASSERT_TRUE(ReaderDone());
    Main().Action("Print1")->trigger();
    // The row began with just its number, so this title came from the song file through the
    // reader, and the action refused before now prints.
    EXPECT_NE(PdfPages(pdf).at(0).find("Title d"), std::string::npos);
}

TEST_F(ListOutputTest, TheLogIsSavedBesideTheCatalogueUnderTheLastNameAndCleared) {
    TPlayLogPage& log = Main().LogPage();
    std::vector<QString> proposed;
    log.ChooseSaveFile = [&](const QString& name) {
        proposed.push_back(name);
        return Next(files);
    };
    // No catalogue file yet: the name alone; an empty log gives an empty file.
    files.push_back(QString::fromStdString(root + "first"));
    log.SaveClicked();
    EXPECT_EQ(proposed.back(), QStringLiteral("default.txt"));
    ASSERT_TRUE(std::filesystem::exists(root + "first.txt"));
    EXPECT_EQ(std::filesystem::file_size(root + "first.txt"), 0u);

    std::filesystem::create_directories(root + "books");
    files.push_back(QString::fromStdString(root + "books/book.jbk"));
    // Takes its file name from the same queue as the log does, so the name must be queued first.
    // Once saved, the catalogue gives the log a folder to propose.
    Main().Catalogues().SaveCatalogueAs();
    log.AddSong("/songs/a.kar");
    log.AddSong("/songs/b.kar");
    files.push_back(QString::fromStdString(root + "books/evening.txt"));
    log.SaveClicked();
    // Joins the catalogue's folder with the last name used, although first.txt itself was saved in
    // `root`.
    EXPECT_EQ(proposed.back(), QString::fromStdString(root + "books/first.txt"));
    const Bytes saved = ReadWholeFile(root + "books/evening.txt");
    const std::string text(saved.begin(), saved.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("  /songs/b.kar\n"), std::string::npos);
    EXPECT_EQ(log.LastFileName(), QStringLiteral("evening.txt"));

    files.push_back(QString::fromStdString(root + "missing/x.txt"));
    log.SaveClicked();
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Ouverture impossible")});
    log.Clear();
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace trovela::test
