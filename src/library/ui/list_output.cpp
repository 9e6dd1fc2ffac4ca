/*
 * Sends the song list on show to a listing file, a printer or a preview window. TListOutput asks a
 * callback for the list at the moment it is needed, so a command, and each repaint of an open
 * preview, uses the list on show at that time. Print and Preview share the check in ReadyToPrint,
 * the drawing in PrintSongList and the font in FLayout, so a font chosen in the preview also holds
 * for later prints.
 */
#include "library/ui/list_output.h"

#include <QAction>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QTreeView>
#include <memory>
#include <vector>

#include "library/song_listing.h"
#include "library/ui/library_prompts.h"
#include "library/ui/path_text.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "settings/library_settings.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// The page grid has 360 units to the inch; a font's size is given in pixels of a 96 dpi screen.
constexpr double kUnitsPerScreenPixel = 360.0 / 96.0;

// Converts the font's size to grid units. A size of 19 pixels gives 19 * 3.75 = 71.25, rounded to
// 71. A font set in points reports a pixel size of -1 and goes through 96/72 first: 12 points are
// 16 pixels and so 60 units. The result is at least 1, because Qt refuses a pixel size of zero.
int FontUnits(const QFont& font) {
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return std::max(1, static_cast<int>(pixels * kUnitsPerScreenPixel + 0.5));
}

// Owns the preview's printer and goes with the preview window (after it, as its child).
class TPrinterHolder : public QObject {
  public:
    // QPrinter is not a QObject, so this wrapper is what lets Qt's parent and child ownership
    // delete it.
    explicit TPrinterHolder(QObject* parent) : QObject(parent), printer(std::make_unique<QPrinter>()) {}
    std::unique_ptr<QPrinter> printer;
};

}  // namespace

TPrintLayout::TPrintLayout() : font(QStringLiteral("Arial")) {
    font.setPixelSize(19);
}

void PrintSongList(QPrinter& printer, const TSongListView& view, const TPrintLayout& layout) {
    using L = TPrintLayout;
    const QAbstractItemModel* model = view.Report()->model();
    const QHeaderView* header = view.Report()->header();
    std::vector<int> columns;
    std::vector<int> widths;
    int total = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        // `visual` is the position on the screen and `logical` the model's column; going through
        // the former prints columns in the order the user dragged them to.
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        columns.push_back(logical);
        // A width of at least 1 keeps `total` above zero for the division that places the edges.
        widths.push_back(std::max(header->sectionSize(logical), 1));
        total += widths.back();
    }
    if (columns.empty()) return;
    const int rows = model->rowCount();
    const int pages = PrintedPageCount(static_cast<std::size_t>(rows), L::kRowsPerPage);
    printer.setDocName(QStringLiteral("Trovela Print Result"));
    // In Qt a range from 0 to 0 means that no page range is set.
    printer.setFromTo(0, 0);

    QPainter painter;
    if (!painter.begin(&printer)) return;  // printer errors are not reported
    // From here on all coordinates are grid units: the window is the grid, the viewport the
    // device's pixels, and the painter scales between them.
    painter.setViewport(0, 0, painter.device()->width(), painter.device()->height());
    painter.setWindow(0, 0, L::kPageWidth, L::kPageHeight);
    QFont font = layout.font;
    // The painter scales text along with everything else, so the size is given in grid units. This
    // is done on a copy; layout.font keeps its screen pixels for the next call.
    font.setPixelSize(FontUnits(layout.font));
    painter.setFont(font);
    QPen pen(Qt::black);
    pen.setWidth(3);
    painter.setPen(pen);
    const QFontMetrics metrics(font, painter.device());

    // Column edges across the table.
    const int left = L::kMarginLeft;
    const int tableWidth = L::kPageWidth - L::kMarginLeft - L::kMarginRight;
    std::vector<int> edges{left};
    int sum = 0;
    for (int w : widths) {
        sum += w;
        // Edges come from the running sum, not from rounded single widths, so neighbours share an
        // edge and the last one lands on the right margin. Columns of 100 and 200 pixels on a
        // table 2892 units wide give the edges 42, 1006 and 2934. The long long keeps the product
        // from overflowing.
        edges.push_back(left + static_cast<int>(static_cast<long long>(tableWidth) * sum / total));
    }
    const int bodyTop = L::kMarginTop + L::kBand;
    const int footerTop = L::kPageHeight - L::kMarginBottom - L::kBand;
    // The body runs from 300 to 3811, so a row is 3511 / 40 = 87 units high, and 31 units stay
    // free above the footer band.
    const int rowHeight = (footerTop - bodyTop) / L::kRowsPerPage;
    const int pad = 16;
    // Draws one bordered cell and its text, which is inset by `pad` on both sides and cut to the
    // width that remains.
    auto cell = [&](int x0, int x1, int y, int h, const QString& text, int flags) {
        const QRect box(x0, y, x1 - x0, h);
        painter.drawRect(box);
        const QRect inner = box.adjusted(pad, 0, -pad, 0);
        painter.drawText(inner, flags | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, inner.width()));
    };

    for (int page = 0; page < pages; ++page) {
        // begin() has already opened the first page, so newPage() is called before the later ones.
        // If it fails the loop ends, and painter.end() still closes the job.
        if (page > 0 && !printer.newPage()) break;
        // Header band: the column captions.
        for (std::size_t c = 0; c < columns.size(); ++c)
            cell(edges[c], edges[c + 1], L::kMarginTop, L::kBand,
                 model->headerData(columns[c], Qt::Horizontal).toString(), Qt::AlignLeft);
        // The page's rows.
        const PageRows part = RowsOfPage(static_cast<std::size_t>(rows), L::kRowsPerPage, page);
        for (std::size_t i = 0; i < part.count; ++i) {
            const int row = static_cast<int>(part.first + i);
            // `i` restarts at zero on each page, while part.first carries the position in the
            // whole list. The fourth line of a page sits at 300 + 3 * 87 = 561.
            const int y = bodyTop + static_cast<int>(i) * rowHeight;
            for (std::size_t c = 0; c < columns.size(); ++c)
                cell(edges[c], edges[c + 1], y, rowHeight,
                     model->data(model->index(row, columns[c])).toString(), Qt::AlignLeft);
        }
        // Border of the table, then the footer band with the page number.
        painter.drawRect(QRect(left, L::kMarginTop, tableWidth, footerTop + L::kBand - L::kMarginTop));
        cell(left, left + tableWidth, footerTop, L::kBand,
             QStringLiteral("%1 / %2").arg(page + 1).arg(pages), Qt::AlignHCenter);
    }
    painter.end();
}

// ---------------------------------------------------------------------------------------------

TListOutput::TListOutput(QWidget* owner, TLibraryPrompts& prompts, const LibrarySettings& settings,
                         SComment& reader, std::function<TSongListView&()> currentList)
    : QObject(owner),
      FOwner(owner),
      FPrompts(prompts),
      FSettings(settings),
      FReader(reader),
      FCurrentList(std::move(currentList)) {}

void TListOutput::Listing() {
    QString file = FPrompts.DoSaveFile(FOwner, FListingFolder, QStringLiteral("Listing (*.lst *.LST)"));
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".lst");
    // Remembered before the writing starts, so the next save dialog opens in this folder even if
    // the writing fails.
    FListingFolder = QFileInfo(file).absolutePath();
    try {
        WriteListing(ToPath(file), FCurrentList().Model().List().rows(), FSettings.separator);
    } catch (const std::exception& e) {
        FPrompts.DoWarning(QString::fromUtf8(e.what()));
    }
}

// Without a printer it answers false silently. The printer is checked first, so nobody is told to
// wait for a print that could not happen anyway.
bool TListOutput::ReadyToPrint() {
    const bool hasPrinter = HasPrinter ? HasPrinter() : !QPrinterInfo::availablePrinters().isEmpty();
    if (!hasPrinter) return false;
    if (!FReader.IsIdle()) {
        FPrompts.DoInfo(UiText("waitend", "La liste n'est pas encore terminée. Attendez SVP"));
        return false;
    }
    return true;
}

void TListOutput::Print() {
    if (!ReadyToPrint()) return;
    QPrinter printer;
    if (SetUpPrinter) SetUpPrinter(printer);
    PrintSongList(printer, FCurrentList(), FLayout);
}

void TListOutput::Preview() {
    if (!ReadyToPrint()) return;
    // At most one preview is open. FPreview is a QPointer and turns null by itself once the closed
    // dialog is deleted.
    if (FPreview) FPreview->close();
    // The dialog needs the printer in its constructor, so the holder starts without a parent and
    // is handed to the dialog right after.
    auto* holder = new TPrinterHolder(nullptr);
    if (SetUpPrinter) SetUpPrinter(*holder->printer);
    auto* dialog = new QPrintPreviewDialog(holder->printer.get(), FOwner);
    holder->setParent(dialog);
    dialog->setObjectName(QStringLiteral("TPreviewPro"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Trovela:  Preview"));
    dialog->resize(827, 750);
    connect(dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintSongList(*printer, FCurrentList(), FLayout); });
    // The user button: the page font.
    if (auto* bar = dialog->findChild<QToolBar*>()) {
        QAction* font = bar->addAction(QStringLiteral("Font"));
        font->setObjectName(QStringLiteral("PreviewFont"));
        connect(font, &QAction::triggered, dialog, [this, dialog] {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, FLayout.font, dialog);
            if (!ok) return;
            FLayout.font = chosen;
            // updatePreview asks for a new paint, which runs PrintSongList again with the font
            // just stored.
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) preview->updatePreview();
        });
    }
    FPreview = dialog;
    dialog->show();
}

}  // namespace trovela
