/*
 * Shows one model through two stacked Qt views, a tree with columns and a list of captions, which
 * share a single selection model so that selection and current row survive a change of style. Rows
 * go in and out as model row numbers. Key presses on either view pass through the event filter to
 * HandleKey, which turns them into signals or leaves them to the view. Header clicks are sorted
 * through the model, and the column layout can be kept in the registry store.
 */
#include "library/ui/song_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedLayout>
#include <QTreeView>
#include <algorithm>

#include "library/ui/song_list_model.h"
#include "platform/registry_store.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

constexpr const char* kColumnsValue = "Columns";

}  // namespace

TSongListView::TSongListView(TSongListModel& model, const QString& name, QWidget* parent)
    : QWidget(parent), FModel(model) {
    setObjectName(name);
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);

    FReport = new QTreeView(this);
    FReport->setObjectName(name + QStringLiteral("Report"));
    FReport->setModel(&model);
    FReport->setRootIsDecorated(false);
    FReport->setItemsExpandable(false);
    // Rows of one height let the view place ten thousand rows without measuring them.
    FReport->setUniformRowHeights(true);
    FReport->setAllColumnsShowFocus(true);
    FReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    FReport->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only captions are editable, and only on lists that rename files (see the model).
    FReport->setEditTriggers(QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    FReport->setDragEnabled(true);
    // Rows can only be dragged out until AcceptOwnDrops is called.
    FReport->setDragDropMode(QAbstractItemView::DragOnly);
    FReport->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = FReport->header();
    header->setSectionsMovable(true);  // header drag and drop
    header->setSectionsClickable(true);
    // The arrow stays hidden until the first header click. RestoreColumns relies on this to tell
    // whether a saved layout had a sort.
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(true);
    header->resizeSection(0, 180);
    // Starting widths, which RestoreColumns may replace: 180 for the caption, 48 for the first
    // value column and 160 for the others, with the last one stretched to the edge.
    for (int c = 1; c < model.columnCount(); ++c) header->resizeSection(c, c == 1 ? 48 : 160);
    connect(header, &QHeaderView::sectionClicked, this, &TSongListView::HeaderClicked);

    FCaptions = new QListView(this);
    FCaptions->setObjectName(name + QStringLiteral("Captions"));
    FCaptions->setModel(&model);
    // This must follow both setModel calls, because setModel gives a view a new selection model of
    // its own and would undo the sharing.
    FCaptions->setSelectionModel(FReport->selectionModel());
    FCaptions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FCaptions->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    FCaptions->setUniformItemSizes(true);
    // Lays the captions out in portions, so a long list does not block the event loop until it is
    // finished.
    FCaptions->setLayoutMode(QListView::Batched);
    FCaptions->setContextMenuPolicy(Qt::CustomContextMenu);

    FStack->addWidget(FReport);
    FStack->addWidget(FCaptions);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FReport),
                                    static_cast<QAbstractItemView*>(FCaptions)}) {
        // The filter sees a key before the view does, ahead of the view's own type-ahead search
        // and its handling of Space.
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit RowActivated(index.row()); });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            emit MenuRequested(view->viewport()->mapToGlobal(at));
        });
    }
    // Connected once, as both views share this selection model; a connection for each view would
    // emit twice. The row is -1 when there is no current row.
    connect(FReport->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit CurrentRowChanged(current.row()); });
    setFocusProxy(FReport);
}

QAbstractItemView* TSongListView::View() const {
    return FStyle == TViewStyle::Report ? static_cast<QAbstractItemView*>(FReport)
                                        : static_cast<QAbstractItemView*>(FCaptions);
}

QItemSelectionModel* TSongListView::Selection() const {
    return FReport->selectionModel();
}

void TSongListView::SetViewStyle(TViewStyle style) {
    FStyle = style;
    if (style == TViewStyle::Report) {
        FStack->setCurrentWidget(FReport);
    } else {
        // The list style runs the captions top to bottom in columns; small icons left to
        // right in rows.
        FCaptions->setViewMode(QListView::ListMode);
        FCaptions->setFlow(style == TViewStyle::List ? QListView::TopToBottom
                                                     : QListView::LeftToRight);
        // Both caption styles use ListMode and differ only in their flow. Wrapping starts a new
        // column or row at the edge, and Adjust lays the captions out again when the widget is
        // resized.
        FCaptions->setWrapping(true);
        FCaptions->setResizeMode(QListView::Adjust);
        FStack->setCurrentWidget(FCaptions);
    }
    // Focus must follow the view on show, or keys would go to the hidden one. Each view has its
    // own scroll position, so the current row is then brought into sight in the new one.
    setFocusProxy(View());
    ScrollToCurrent();
}

// This only lets the views take drops. The model still decides on each one, and it refuses all of
// them while its Drop callback is not set.
void TSongListView::AcceptOwnDrops() {
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FReport),
                                    static_cast<QAbstractItemView*>(FCaptions)}) {
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        // The model's canDropMimeData accepts no action but a move.
        view->setDefaultDropAction(Qt::MoveAction);
        view->setDragDropOverwriteMode(false);
        // The view scrolls by itself while the mouse is near its top or bottom edge.
        view->setAutoScroll(true);
        view->setAutoScrollMargin(24);
    }
}

std::vector<std::size_t> TSongListView::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : Selection()->selectedRows(0))
        rows.push_back(static_cast<std::size_t>(index.row()));
    // Qt gives the rows in the order of the selection's ranges, not in list order. Each row
    // appears once, because only its column 0 is asked for.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The current row can be unselected, for instance after a Ctrl+click that takes it out of the
// selection. With 9 current but only 2 and 5 selected the answer is 2; with nothing selected it is
// empty.
std::optional<std::size_t> TSongListView::SelectedRow() const {
    const QModelIndex current = Selection()->currentIndex();
    if (current.isValid() && Selection()->isRowSelected(current.row(), QModelIndex()))
        return static_cast<std::size_t>(current.row());
    std::vector<std::size_t> rows = SelectedRows();
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

void TSongListView::SelectOnly(std::size_t row) {
    if (row >= static_cast<std::size_t>(FModel.rowCount())) return;
    const QModelIndex index = FModel.index(static_cast<int>(row), 0);
    // The Rows flag widens the one cell to its whole row, which isRowSelected and selectedRows
    // need to count it.
    Selection()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
    ScrollToCurrent();
}

// Rows past the end are skipped, and an empty vector clears the selection. On a list of 100 rows,
// {4, 9, 200} selects 4 and 9 and makes 4 current, while {200, 4} selects 4 and leaves the current
// row where it was.
void TSongListView::SelectRows(const std::vector<std::size_t>& rows) {
    QItemSelection selection;
    for (std::size_t row : rows) {
        if (row >= static_cast<std::size_t>(FModel.rowCount())) continue;
        const QModelIndex index = FModel.index(static_cast<int>(row), 0);
        selection.select(index, index);
    }
    Selection()->select(selection,
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection just made.
    if (!rows.empty() && rows.front() < static_cast<std::size_t>(FModel.rowCount()))
        Selection()->setCurrentIndex(FModel.index(static_cast<int>(rows.front()), 0),
                                     QItemSelectionModel::NoUpdate);
    ScrollToCurrent();
}

void TSongListView::ClearSelection() {
    // The current row stays, so ScrollToCurrent still works afterwards, while SelectedRow returns
    // nothing.
    Selection()->clearSelection();
}

void TSongListView::ScrollToCurrent() {
    const QModelIndex current = Selection()->currentIndex();
    if (current.isValid()) View()->scrollTo(current);
}

void TSongListView::SaveColumns(RegistryStore& store, const std::string& key) const {
    // The state holds the order and widths of the columns and the sort arrow. The span below only
    // points into these bytes, so `state` must live until WriteBinary returns.
    const QByteArray state = FReport->header()->saveState();
    store.CreateKey(key);
    store.WriteBinary(key, kColumnsValue,
                      std::span(reinterpret_cast<const std::uint8_t*>(state.constData()),
                                static_cast<std::size_t>(state.size())));
}

void TSongListView::RestoreColumns(const RegistryStore& store, const std::string& key) {
    const std::optional<std::vector<std::uint8_t>> state = store.ReadBinary(key, kColumnsValue);
    // With nothing stored, the widths set in the constructor stay.
    if (!state || state->empty()) return;
    // A state written for another number of columns is refused by the header itself.
    FReport->header()->restoreState(QByteArray(reinterpret_cast<const char*>(state->data()),
                                               static_cast<qsizetype>(state->size())));
    QHeaderView* header = FReport->header();
    // Taken over so that the next click on the same heading reverses the order. The rows
    // themselves are not sorted here.
    if (header->isSortIndicatorShown()) {
        FSortSection = header->sortIndicatorSection();
        FSortOrder = header->sortIndicatorOrder();
    }
}

// A click on the section last sorted reverses its order; any other section starts ascending. With
// section 2 ascending, a click on 2 gives descending, and a click on 0 then gives ascending.
void TSongListView::HeaderClicked(int section) {
    if (section == FSortSection)
        FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        FSortOrder = Qt::AscendingOrder;
    FSortSection = section;
    QHeaderView* header = FReport->header();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, FSortOrder);
    // The model sorts as a layout change, so the selection follows its rows and the scroll below
    // finds the same song in its new place. Sorted comes last, when the rows are in their new
    // order.
    FModel.sort(section, FSortOrder);
    ScrollToCurrent();
    emit Sorted();
}

bool TSongListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == FReport || watched == FCaptions)) {
        // Keys a caption editor passes on (Enter ends the edit) are not the list's.
        // (The view's viewport holds no other child widgets than an open editor.)
        auto* view = static_cast<QAbstractItemView*>(watched);
        // An editor that has been closed may remain a hidden child until Qt deletes it, hence the
        // test for visibility. Returning false lets the key go on to the view.
        for (const QWidget* child :
             view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) return false;
        return HandleKey(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is used up, which keeps it from the view.
bool TSongListView::HandleKey(QKeyEvent* event) {
    // Without the keypad flag, digits and Enter on the number pad count as plain keys. The
    // modifiers are compared exactly below, so Ctrl+Shift+C is not a copy.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_X) {
            emit CutKey();
            return true;
        }
        if (key == Qt::Key_C) {
            emit CopyKey();
            return true;
        }
        if (key == Qt::Key_V) {
            emit PasteKey();
            return true;
        }
    }
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is used up even with nothing selected, so the view never acts on it.
            if (const std::optional<std::size_t> row = SelectedRow())
                emit RowActivated(static_cast<int>(*row));
            return true;
        }
        if (key == Qt::Key_Space) {
            emit PauseKey();
            return true;
        }
        if (key == Qt::Key_Delete) {
            emit DeleteKey();
            return true;
        }
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            // The key codes of the digits are consecutive, so Key_7 - Key_0 is 7 and gives the
            // character 7.
            emit DigitKey(QChar(u'0' + (key - Qt::Key_0)));
            return true;
        }
    }
    // Moving around the list stays the view's.
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Menu:
            return false;
        default:
            break;
    }
    // Other Ctrl and Alt combinations are left to the view; a letter with Shift still goes on to
    // OtherKey.
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    bool handled = false;
    // The slot answers through a pointer to a local variable, so it must be connected directly; a
    // queued one would write after this call has ended. If no slot sets the flag, the view gets
    // the key.
    emit OtherKey(event, &handled);
    return handled;
}

// Each connection holds its own copy of `play`, so the caller's function object may go once this
// returns. The connections end when `context` is destroyed, which must therefore outlive whatever
// `play` refers to no longer than that object itself lives.
void AddForcedPlayItems(QMenu& menu, QObject* context, const std::function<void(bool internal)>& play) {
    menu.addSeparator();
    QAction* internal = menu.addAction(UiText("fastlist", "Ecoute &interne"));
    internal->setObjectName(QStringLiteral("Preecoute1"));
    QObject::connect(internal, &QAction::triggered, context, [play] { play(true); });
    QAction* external = menu.addAction(UiText("fastliste", "Ecoute &externe"));
    external->setObjectName(QStringLiteral("Lectexterne1"));
    QObject::connect(external, &QAction::triggered, context, [play] { play(false); });
}

}  // namespace trovela
