/*
 * Lets a user edit the lyric events of one song in a grid and write them to a file. An edited cell
 * travels from the delegate through the model's setData to the TLyricEdit core, which may refuse
 * it; inserts and deletes go through the model too, so the grid hears of each change of rows.
 * Edits stay in the core until WriteTo saves them. WriteTo, CancelClick and closeEvent share
 * FReleasing: once it is set, closing asks no question and reports no cancellation.
 */
#include "lyrics/ui/lyric_editor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <limits>

#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

constexpr int kRowHeight = 18;
// Room the text column leaves for the vertical scroll bar and the frame.
constexpr int kTextColumnMargin = 30;

// Indexed by column number, so the order must follow the Column enum; its last enumerator,
// kColumns, gives the array its size.
const char* const kCaptions[TLyricEditModel::kColumns] = {"Track", "event",  "delta",
                                                          "Type",  "Lyrics", "typenum"};

// Both cases of each extension are listed for file dialogs that match patterns case-sensitively.
// Two semicolons separate one filter from the next.
const QString kSaveFilter = QStringLiteral(
    "mid, kar, mp3, rmi, riff (*.MID *.KAR *.MP3 *.RIFF *.RMI *.mid *.kar *.mp3 *.riff *.rmi);;"
    "*.* (*)");

// Puts `name` in place of the first "%s" only: with "a.kar", "%s est modifié. Sauver?" becomes
// "a.kar est modifié. Sauver?". A text without the mark comes back unchanged.
QString WithName(const char* key, const char* frenchDefault, const QString& name) {
    QString text = UiText(key, frenchDefault);
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0) text.replace(at, 2, name);
    return text;
}

}  // namespace

// --- Model

TLyricEditModel::TLyricEditModel(TLyricEdit& edit, QObject* parent)
    : QAbstractTableModel(parent), FEdit(edit) {}

int TLyricEditModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : static_cast<int>(FEdit.RowCount());
}

int TLyricEditModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TLyricEditModel::data(const QModelIndex& index, int role) const {
    // The row is checked here because it indexes Rows() directly below.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Editors get the same values as the display, so the delegate can read a tick as a number and
    // a kind by its name.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const TLyricRow& row = FEdit.Rows()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case kTrack:
            return row.track;
        case kEvent:
            return row.event;
        case kTick:
            return row.tick;
        case kType:
            return QString::fromUtf8(LyricKindName(row.type));
        case kText:
            return QString::fromStdString(row.text);
        case kTypeNumber:
            // The braces make the variant hold a plain int, whatever narrower type the row stores.
            return int{row.type};
        default:
            return {};
    }
}

// Hands the new value to the core as text. A false result means that nothing was announced to the
// views, and covers a refused value as well as a column that cannot be edited.
bool TLyricEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount()) return false;
    const auto row = static_cast<std::size_t>(index.row());
    bool accepted = false;
    switch (index.column()) {
        case kTick:
            // Only the tick is trimmed; blanks around a lyric reach the core as typed.
            accepted = FEdit.SetTickText(row, value.toString().trimmed().toStdString());
            break;
        case kType:
            accepted = FEdit.SetKind(row, value.toString().toStdString());
            break;
        case kText:
            accepted = FEdit.SetText(row, value.toString().toStdString());
            break;
        default:
            break;
    }
    // The whole row is announced, not just the cell: a new kind, for example, changes both the
    // "Type" and the "typenum" column.
    if (accepted)
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 1));
    return accepted;
}

QVariant TLyricEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 for the reader, while the model counts from 0.
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= kColumns) return {};
    return QString::fromLatin1(kCaptions[section]);
}

Qt::ItemFlags TLyricEditModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // These three columns must match the cases of setData; a column made editable here alone would
    // open an editor whose value is then refused.
    if (index.column() == kTick || index.column() == kType || index.column() == kText)
        f |= Qt::ItemIsEditable;
    return f;
}

int TLyricEditModel::InsertAfter(int row) {
    // CurrentRow gives -1 when no cell is current, and that ends here without an effect.
    if (row < 0 || row >= rowCount()) return -1;
    // Qt wants the position announced before the data changes. For row 3 the new row is announced
    // as 4, directly below its source.
    beginInsertRows(QModelIndex(), row + 1, row + 1);
    const std::optional<std::size_t> added = FEdit.Insert(static_cast<std::size_t>(row));
    endInsertRows();
    // The rows after it in the same track were renumbered.
    emit dataChanged(index(row + 1, kEvent), index(rowCount() - 1, kEvent));
    return added ? static_cast<int>(*added) : -1;
}

bool TLyricEditModel::RemoveAt(int row) {
    if (row < 0 || row >= rowCount()) return false;
    // As with inserting, the core may change only between the begin and end calls, or the grid's
    // selection and row count fall out of step.
    beginRemoveRows(QModelIndex(), row, row);
    FEdit.Remove(static_cast<std::size_t>(row));
    endRemoveRows();
    return true;
}

void TLyricEditModel::Open(const std::string& path) {
    // A full reset, since opening a song can replace every row; the views drop their current cell
    // and selection with it.
    beginResetModel();
    try {
        FEdit.Open(path);
    } catch (...) {
        // The reset must be ended before the exception goes on, or the views would stay waiting in
        // the middle of it.
        endResetModel();
        throw;
    }
    endResetModel();
}

// --- Delegate

QWidget* TLyricEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    if (index.column() == TLyricEditModel::kTick) {
        auto* box = new QSpinBox(parent);
        // Starting at 0 keeps a negative tick from being typed at all.
        box->setRange(0, std::numeric_limits<int>::max());
        box->setFrame(false);
        return box;
    }
    if (index.column() == TLyricEditModel::kType) {
        auto* box = new QComboBox(parent);
        // These are the names that the model's data gives for the column, so setEditorData can
        // find the current one by its text.
        for (const TLyricKind& kind : kLyricKinds) box->addItem(QString::fromUtf8(kind.name));
        // A kind chosen is the edit: no further key is needed to keep it.
        connect(box, &QComboBox::activated, this, [this, box] {
            // The value is committed before the editor is closed, because closing lets the view
            // dispose of the box. The casts are needed as createEditor is const and the signals
            // are not.
            emit const_cast<TLyricEditDelegate*>(this)->commitData(box);
            emit const_cast<TLyricEditDelegate*>(this)->closeEditor(box);
        });
        return box;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TLyricEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The kind of editor is told from its class instead of the column, so each branch matches what
    // createEditor returned; the base class handles the plain line.
    if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        box->setValue(index.data(Qt::EditRole).toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TLyricEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        // Takes in digits still being typed; without it value() could return the number from
        // before the edit.
        box->interpretText();
        // Sent as text because setData passes the tick on to the core as a string.
        model->setData(index, QString::number(box->value()), Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

// --- Window

TFEditLyr::TFEditLyr(Links links, QWidget* parent)
    : QWidget(parent, Qt::Window), FLinks(std::move(links)), FEdit(std::make_unique<TLyricEdit>()) {
    setObjectName("FEditLyr");
    // After a successful close() the window is due for deletion, so whoever holds a pointer to it
    // must not use it later.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    // The model keeps a reference to the core, so the core has to exist first and must not be
    // replaced while the window lives; Load reopens the same object.
    FModel = new TLyricEditModel(*FEdit, this);
    FGrid = new QTableView(this);
    FGrid->setObjectName("Editor1");
    FGrid->setModel(FModel);
    // setItemDelegate takes no ownership; the grid frees the delegate as its parent.
    FGrid->setItemDelegate(new TLyricEditDelegate(FGrid));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    FGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->setColumnHidden(TLyricEditModel::kTypeNumber, true);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    FPopup = new QMenu(this);
    FPopup->setObjectName("PopupMenu1");
    QAction* insertItem = FPopup->addAction(QStringLiteral("insert"));
    insertItem->setObjectName("insert1");
    QAction* deleteItem = FPopup->addAction(QStringLiteral("Delete"));
    deleteItem->setObjectName("Delete1");
    connect(insertItem, &QAction::triggered, this, &TFEditLyr::InsertClick);
    connect(deleteItem, &QAction::triggered, this, &TFEditLyr::DeleteClick);
    // The position arrives in the coordinates of the grid's viewport, without its headers, so it
    // is mapped from there.
    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopup->popup(FGrid->viewport()->mapToGlobal(at)); });

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    auto* buttons = new QHBoxLayout(panel);
    // Captures the locals by reference, which holds only because it is called within this
    // constructor.
    auto button = [&](const char* name, const QString& caption, const QString& hint,
                      QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, panel);
        b->setObjectName(name);
        if (!hint.isEmpty()) b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* insert = button("Cinsert", QStringLiteral("Insert"), {}, QStyle::SP_FileIcon);
    QPushButton* remove = button("Cdelete", QStringLiteral("Delete"), {}, QStyle::SP_TrashIcon);
    buttons->addStretch();
    QPushButton* saveAs = button("SaveAs1", QStringLiteral("Save as "),
                                 QStringLiteral("Enregistrer sous"), QStyle::SP_DialogSaveButton);
    QPushButton* save = button("Save1", QStringLiteral("Save"), QStringLiteral("Enregistrer"),
                               QStyle::SP_DialogSaveButton);
    QPushButton* cancel = button("Cancel1", QStringLiteral("Cancel"), QStringLiteral("Abandonner"),
                                 QStyle::SP_DialogCancelButton);
    connect(insert, &QPushButton::clicked, this, &TFEditLyr::InsertClick);
    connect(remove, &QPushButton::clicked, this, &TFEditLyr::DeleteClick);
    connect(saveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    connect(save, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(cancel, &QPushButton::clicked, this, &TFEditLyr::CancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid, 1);
    layout->addWidget(panel);
}

TFEditLyr::~TFEditLyr() = default;

void TFEditLyr::Load(const std::string& path, const QString& caption) {
    setWindowTitle(caption);
    // An exception from the reader leaves here, so the remembered folder and the current cell are
    // set only for a song that opened.
    FModel->Open(path);
    FLastFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
    // Gives Insert and Delete a row to act on at once.
    if (FModel->rowCount() > 0) FGrid->setCurrentIndex(FModel->index(0, TLyricEditModel::kText));
    FitTextColumn();
}

int TFEditLyr::CurrentRow() const {
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Moves to the new row but stays in the same column.
void TFEditLyr::InsertClick() {
    const int added = FModel->InsertAfter(CurrentRow());
    if (added >= 0)
        FGrid->setCurrentIndex(FModel->index(added, std::max(0, FGrid->currentIndex().column())));
}

void TFEditLyr::DeleteClick() {
    const int row = CurrentRow();
    // Row and column are read before the removal, which can move the grid's current cell by
    // itself.
    const int column = std::max(0, FGrid->currentIndex().column());
    if (!FModel->RemoveAt(row)) return;
    const int count = FModel->rowCount();
    // Stays at the same row number, now the row that followed, or goes to the new last one:
    // removing row 4 of 5 leaves 4 rows, and min(4, 3) selects row 3.
    if (count > 0) FGrid->setCurrentIndex(FModel->index(std::min(row, count - 1), column));
}

// Saves, reports and closes. On failure it warns and returns false, with the window open and the
// edits still in the core.
bool TFEditLyr::WriteTo(const std::string& path, bool ownFile) {
    try {
        FEdit->SaveAs(path);
    } catch (const std::exception& e) {
        Warn(WithName("qfilero", "%s est en lecture seule.", QString::fromStdString(path)) +
             QStringLiteral("\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // The owner is told before close(), while the window still exists.
    if (FLinks.Saved) FLinks.Saved(path, ownFile);
    // Must be set before close(), or closeEvent would treat the window as abandoned and call
    // Cancelled after a save.
    FReleasing = true;
    close();
    return true;
}

bool TFEditLyr::SaveClick() {
    return WriteTo(FEdit->FileName(), true);
}

bool TFEditLyr::SaveAsClick() {
    const QFileInfo current(QString::fromStdString(FEdit->FileName()));
    // Joins the last folder and the song's own name: "/songs" and "a.kar" propose "/songs/a.kar".
    const QString proposed = QDir(FLastFolder).filePath(current.fileName());
    QString chosen;
    if (FLinks.SaveFile) {
        chosen = FLinks.SaveFile(proposed, kSaveFilter);
    } else {
        QFileDialog dialog(this, QString(), proposed, kSaveFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets that of the current song.
        dialog.setDefaultSuffix(current.suffix());
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // An empty name means the choice was given up; closeEvent relies on this false to keep the
    // window open.
    if (chosen.isEmpty()) return false;
    // Kept even if the write then fails, so the next try starts in the folder just chosen.
    FLastFolder = QFileInfo(chosen).absolutePath();
    return WriteTo(chosen.toStdString(), false);
}

void TFEditLyr::CancelClick() {
    // Skips the question in closeEvent: Cancel drops the edits without asking.
    FReleasing = true;
    if (FLinks.Cancelled) FLinks.Cancelled();
    close();
}

// Handles a close that no command started, such as the title bar's. With unsaved edits it asks
// first, and a Yes leads to "Save as", so the user picks the file instead of having the opened one
// overwritten.
void TFEditLyr::closeEvent(QCloseEvent* event) {
    if (!FReleasing) {
        if (FEdit->Modified() &&
            Ask(WithName("qmodlist", "%s est modifié. Sauver?", windowTitle()))) {
            // Changes are only given up when they were written.
            if (!SaveAsClick()) {
                event->ignore();
                return;
            }
            event->accept();
            return;
        }
        // Reached when nothing was modified or the answer was No. The flag is set before the hook,
        // so another close does not report the cancellation twice.
        FReleasing = true;
        if (FLinks.Cancelled) FLinks.Cancelled();
    }
    event->accept();
}

void TFEditLyr::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitTextColumn();
}

// Load can run before the window is shown, when the grid may not have its laid-out width yet, so
// the fit is repeated here.
void TFEditLyr::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitTextColumn();
}

// Gives the lyrics the width that the other visible columns leave. In a grid 640 wide with a
// header of 20 and four columns of 100, that is 640 - 420 - 30 = 190; a grid too narrow for this
// still gets 60.
void TFEditLyr::FitTextColumn() {
    int others = FGrid->verticalHeader()->width();
    for (int c = 0; c < TLyricEditModel::kColumns; ++c)
        if (c != TLyricEditModel::kText && !FGrid->isColumnHidden(c))
            others += FGrid->columnWidth(c);
    FGrid->setColumnWidth(TLyricEditModel::kText,
                          std::max(60, FGrid->width() - others - kTextColumnMargin));
}

bool TFEditLyr::Ask(const QString& text) const {
    if (FLinks.AskYesNo) return FLinks.AskYesNo(text);
    // Any answer other than kIdYes counts as No.
    return AskYesNo(text) == kIdYes;
}

void TFEditLyr::Warn(const QString& text) const {
    if (FLinks.Warning) {
        FLinks.Warning(text);
        return;
    }
    WarningBox(text);
}

}  // namespace trovela
