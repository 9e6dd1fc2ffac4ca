#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace trovela {

class SComment;
class TSongListView;
struct LibrarySettings;
struct TLibraryPrompts;

// The printed table of a song list: every row (not only the selected ones), without icons,
// the list's visible columns in their order and proportions, 40 rows a page, texts cut with
// an ellipsis, a border around the table and every cell, a header band with the title
// "Trovela Print Result" and the column captions, a footer band with the page number. The
// page is laid out on a grid of 2976 by 4209 units (margins 42, 100, 42 and 198; bands of
// 200) scaled to the printer's page. UI thread.
struct TPrintLayout {
    static constexpr int kRowsPerPage = 40;
    static constexpr int kPageWidth = 2976;
    static constexpr int kPageHeight = 4209;
    static constexpr int kMarginLeft = 42;
    static constexpr int kMarginTop = 100;
    static constexpr int kMarginRight = 42;
    static constexpr int kMarginBottom = 198;
    static constexpr int kBand = 200;
    QFont font;  // header and page text; Arial 19 pixels (of a screen) by default
    TPrintLayout();
};

// Prints the view's rows on `printer` (its page count set by the call). Printer errors are
// not reported.
void PrintSongList(QPrinter& printer, const TSongListView& view, const TPrintLayout& layout);

// The library window's list output: "Fichier liste" writes the list on show as a listing
// file; print and preview go through Qt's printing; nothing happens without a printer. While
// the background reader is still filling titles, print and preview say to wait. UI thread.
class TListOutput : public QObject {
    Q_OBJECT

  public:
    TListOutput(QWidget* owner, TLibraryPrompts& prompts, const LibrarySettings& settings,
                SComment& reader, std::function<TSongListView&()> currentList);

    // "Fichier liste".
    void Listing();
    // "&Imprimer..." and the catalogue's print button: printed at once.
    void Print();
    // "&Aperçu impression" and the catalogue's preview button: the preview window.
    void Preview();

    // Whether the system has a printer (tests give their own answer), and the printer a
    // print goes to (default: the system's default printer).
    std::function<bool()> HasPrinter;
    std::function<void(QPrinter& printer)> SetUpPrinter;
    QPrintPreviewDialog* PreviewWindow() const { return FPreview; }
    TPrintLayout& Layout() { return FLayout; }
    // The folder of the last listing file written (empty at first).
    const QString& ListingFolder() const { return FListingFolder; }

  private:
    bool ReadyToPrint();

    QWidget* FOwner;
    TLibraryPrompts& FPrompts;
    const LibrarySettings& FSettings;
    SComment& FReader;
    std::function<TSongListView&()> FCurrentList;
    TPrintLayout FLayout;
    QString FListingFolder;
    QPointer<QPrintPreviewDialog> FPreview;
};

}  // namespace trovela
