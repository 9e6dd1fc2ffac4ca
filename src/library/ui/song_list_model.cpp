/*
 * Answers the views' questions straight from the SongList by row number and turns the list's own
 * notices into Qt's begin and end calls. Ticks are written through FList.Update, while caption
 * edits and drops go out to the Rename and Drop callbacks, so the model moves no rows and renames
 * no files itself. A list reset takes one of two ways: a real reset, or, inside Reordering, a
 * layout change that carries persistent indexes to their new rows by serial number.
 */
#include "library/ui/song_list_model.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <unordered_map>

#include "library/list_search.h"
#include "library/ui/row_pictures.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Indexed by model column, caption first, so a model with 3 value columns takes the first four
// titles. The constructor's loop stops at 8, the length of this table.
constexpr const char* kHeaders[] = {"Fichier", "Index", "Titre", "Interprète",
                                    "St",      "Al",    "An",    "Im"};

QString SongText(std::string_view text) {
    return QString::fromStdString(SongTextToUtf8(text));
}

// Identifies the model a drag came from inside this process.
quint64 ModelId(const TSongListModel* model) {
    return static_cast<quint64>(reinterpret_cast<quintptr>(model));
}

}  // namespace

TSongListModel::TSongListModel(SongList& list, int valueColumns, QObject* parent)
    : QAbstractTableModel(parent), FList(list), FValueColumns(valueColumns) {
    for (int c = 0; c <= valueColumns && c < 8; ++c) FHeaders << QString::fromUtf8(kHeaders[c]);
    FList.SetObserver(this);
}

TSongListModel::~TSongListModel() {
    // The list outlives the model, so it must not keep a pointer to it.
    FList.SetObserver(nullptr);
}

void TSongListModel::SetShades(const TRowShades& shades) {
    FShades = shades;
    FHasShades = true;
    // An empty list has no last row to name: rowCount() - 1 would be -1 and give an invalid index.
    if (!FList.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TSongListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FList.size());
}

int TSongListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FValueColumns + 1;
}

// Model columns run one ahead of the row's values because the caption takes column 0: model column
// 3 reads row.Column(2).
QString TSongListModel::Text(const SongRow& row, int column) const {
    if (column == 0) return SongText(row.caption);
    return SongText(row.Column(static_cast<std::size_t>(column - 1)));
}

QVariant TSongListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SongRow& row = FList[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Text(row, index.column());
        case Qt::DecorationRole:
            if (index.column() == 0 && row.picture >= 0) return RowPicture(row.picture);
            return {};
        case Qt::CheckStateRole:
            if (index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::BackgroundRole: {
            // The ticked shade wins; then odd rows and recent files have theirs.
            if (!FHasShades) return {};
            // Rows count from 0, so the second row on show is odd. An unticked recent file gets
            // FShades[1] in row 3 and FShades[2] in row 4; other unticked rows get FShades[0] in
            // row 3 and the view's own background in row 4.
            if (row.checked) return FShades[3];
            const bool odd = (index.row() % 2) == 1;
            if (row.entry.Recent) return odd ? FShades[1] : FShades[2];
            if (odd) return FShades[0];
            return {};
        }
        case Qt::ToolTipRole: {
            if (row.IsComment()) return SongText(row.Column(kColumnTitle));
            QString tip = SongText(row.entry.Path);
            if (row.entry.IsMember()) tip += QStringLiteral(" \u2192 ") + SongText(row.entry.MemberName);
            return tip;
        }
        case SerialRole:
            return QVariant::fromValue<quint64>(row.serial);
        case KindRole:
            return static_cast<int>(row.entry.Kind);
        default:
            return {};
    }
}

bool TSongListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.isValid() && index.column() == 0 && role == Qt::EditRole && Rename) {
        // The true returned below means that the edit was handed over, not that it was accepted.
        // The model changes no text here; a new caption shows once the handler has updated the row
        // in the list. Without a handler an edit ends in the false further down.
        Rename(static_cast<std::size_t>(index.row()), value.toString());
        return true;
    }
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    const bool checked = value.toInt() == Qt::Checked;
    FList.Update(static_cast<std::size_t>(index.row()), [&](SongRow& row) { row.checked = checked; });
    return true;
}

QVariant TSongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= FHeaders.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return FHeaders[section];
    return {};
}

bool TSongListModel::setHeaderData(int section, Qt::Orientation orientation,
                                   const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= FHeaders.size() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    FHeaders[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TSongListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the empty area around the rows. It must accept drops too, or
    // nothing could be dropped at the end of the list.
    if (!index.isValid()) return Drop ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                      Qt::ItemNeverHasChildren;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    if (index.column() == 0 && Rename && !FList[static_cast<std::size_t>(index.row())].IsComment())
        f |= Qt::ItemIsEditable;
    if (Drop) f |= Qt::ItemIsDropEnabled;
    return f;
}

// While the flag is set, BeginReset and EndReset report a layout change. It must fall again even
// when `reorder` throws, or the next load or clear would be announced as a mere change of order.
// Calls must not be nested, since the inner one would clear the flag for the outer.
void TSongListModel::Reordering(const std::function<void()>& reorder) {
    FReordering = true;
    try {
        reorder();
    } catch (...) {
        FReordering = false;
        throw;
    }
    FReordering = false;
}

void TSongListModel::sort(int column, Qt::SortOrder order) {
    // Qt uses column -1 to ask for no sorting; the rows then stay as they are.
    if (column < 0 || column >= columnCount()) return;
    Reordering([&] {
        SortRows(FList, column == 0 ? kCaptionColumn : column - 1, order == Qt::AscendingOrder);
    });
}

// --- Drag and drop

QStringList TSongListModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

// A selected row arrives as one index per column, so only column 0 is taken to count it once.
// Sorting puts the serials in list order whatever order the rows were selected in. The stream
// holds the model id, a 32-bit count and 64-bit serials, and dropMimeData must read the same types
// in the same order. The caller owns the returned object.
QMimeData* TSongListModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.column() == 0) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << ModelId(this) << static_cast<quint32>(rows.size());
    for (int r : rows) out << static_cast<quint64>(FList[static_cast<std::size_t>(r)].serial);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), bytes);
    return mime;
}

bool TSongListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex&) const {
    if (!Drop || data == nullptr || action != Qt::MoveAction) return false;
    // Data of another format gives an empty array here; reading the id then fails and the status
    // test refuses the drop.
    QByteArray bytes = data->data(QString::fromLatin1(kMimeType));
    QDataStream in(bytes);
    quint64 id = 0;
    in >> id;
    // Only rows of this very list may be dropped on it.
    return in.status() == QDataStream::Ok && id == ModelId(this);
}

// In a list of 10 rows, a drop between rows 3 and 4 comes with row 4 and gives target 4. A drop on
// row 6 comes with row -1 and parent 6 and gives 6, and one below the last row gives 10.
bool TSongListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                  const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, 0, parent)) return false;
    QByteArray bytes = data->data(QString::fromLatin1(kMimeType));
    QDataStream in(bytes);
    quint64 id = 0;
    quint32 count = 0;
    in >> id >> count;
    std::vector<std::uint64_t> serials;
    // The count comes from the data, so the loop also ends when the stream runs out. Serials
    // gathered until then are thrown away by the status test below.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint64 serial = 0;
        in >> serial;
        serials.push_back(serial);
    }
    if (in.status() != QDataStream::Ok) return false;
    // Dropped on a row: before it; between rows: at `row`; elsewhere: at the end.
    int target = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
    Drop(serials, target);
    // The rows were moved here; the view must not remove anything at the source.
    return false;
}

Qt::DropActions TSongListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

Qt::DropActions TSongListModel::supportedDragActions() const {
    return Qt::MoveAction;
}

// --- The list's notifications

void TSongListModel::BeginInsertRows(std::size_t first, std::size_t last) {
    beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void TSongListModel::EndInsertRows() {
    endInsertRows();
}

void TSongListModel::BeginRemoveRows(std::size_t first, std::size_t last) {
    beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
}

void TSongListModel::EndRemoveRows() {
    endRemoveRows();
}

void TSongListModel::BeginMoveRow(std::size_t from, std::size_t to) {
    const int f = static_cast<int>(from);
    const int t = static_cast<int>(to);
    // Here `to` is the row's final place, while Qt wants the row it goes before, counted in the
    // old order. Moving 2 to 5 therefore passes 6, and moving 5 to 2 passes 2.
    beginMoveRows(QModelIndex(), f, f, QModelIndex(), t > f ? t + 1 : t);
}

void TSongListModel::EndMoveRow() {
    endMoveRows();
}

void TSongListModel::BeginReset() {
    if (!FReordering) {
        beginResetModel();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because selection models make persistent indexes of their ranges in
    // answer to it. The serials must be noted now, while the row numbers still fit the old order.
    FPersistent = persistentIndexList();
    FPersistentSerials.clear();
    FPersistentSerials.reserve(static_cast<std::size_t>(FPersistent.size()));
    for (const QModelIndex& index : FPersistent)
        FPersistentSerials.push_back(FList[static_cast<std::size_t>(index.row())].serial);
}

void TSongListModel::EndReset() {
    if (!FReordering) {
        // Only a real reset makes a new generation; after a reorder the same rows are still there.
        // It is raised before endResetModel so that slots called from there see the new number.
        ++FGeneration;
        endResetModel();
        return;
    }
    // One pass over the list builds the lookup, which spares a search for each persistent index.
    // If serial 41 moves from row 7 to row 2, an index at row 7, column 3 becomes row 2, column 3.
    // A serial no longer in the list gives an invalid index.
    std::unordered_map<std::uint64_t, int> rowOf;
    rowOf.reserve(FList.size());
    for (std::size_t i = 0; i < FList.size(); ++i) rowOf.emplace(FList[i].serial, static_cast<int>(i));
    QModelIndexList moved;
    moved.reserve(FPersistent.size());
    for (qsizetype i = 0; i < FPersistent.size(); ++i) {
        auto it = rowOf.find(FPersistentSerials[static_cast<std::size_t>(i)]);
        moved.push_back(it == rowOf.end() ? QModelIndex()
                                          : index(it->second, FPersistent[i].column()));
    }
    // The two lists are matched by position, so `moved` has one entry for each old index. This
    // must come before layoutChanged, when the views read their indexes again.
    changePersistentIndexList(FPersistent, moved);
    FPersistent.clear();
    FPersistentSerials.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TSongListModel::RowsChanged(std::size_t first, std::size_t last) {
    emit dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(last), columnCount() - 1));
}

}  // namespace trovela
