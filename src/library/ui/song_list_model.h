#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "library/song_list.h"
#include "library/ui/row_shades.h"

namespace trovela {

// A song list (a directory pane, the catalogue) as a Qt table model: column 0 is the row's
// caption ("Fichier"), the columns after it the row's column values (index, title, artist and,
// on the catalogue, style, album, year, picture). The rows stay in the SongList, which the
// model observes: every change of the list reaches the views as the matching Qt notification,
// so ten thousand rows cost ten thousand SongRows and nothing per cell.
//
// The list is given by reference and must outlive the model. Drags carry the rows' serial
// numbers; a drop is accepted only from the same model and handed to the `Drop` callback
// (the catalogue page moves the rows there).
//
// Threads: UI thread only (the list and the model both).
class TSongListModel : public QAbstractTableModel, private SongListObserver {
    Q_OBJECT

  public:
    // Extra data roles.
    enum Role {
        SerialRole = Qt::UserRole + 1,  // the row's serial number (quint64)
        KindRole,                       // the entry's Kind
    };
    static constexpr const char* kMimeType = "application/x-trovela-song-rows";

    // `valueColumns` is the number of column values shown after the caption: 3 on a pane,
    // 7 on the catalogue.
    TSongListModel(SongList& list, int valueColumns, QObject* parent = nullptr);
    ~TSongListModel() override;

    SongList& List() { return FList; }
    const SongList& List() const { return FList; }
    // The shades rows are drawn with (the main window computes them when it is shown).
    void SetShades(const TRowShades& shades);
    // Changes to the list bump the generation when they replace rows wholesale (clear, load);
    // a result computed for an older generation is not for these rows any more.
    std::uint64_t Generation() const { return FGeneration; }

    // Runs `reorder` (a sort, a block move: anything that only puts the same rows in another
    // order) as a layout change, so selections and persistent indexes follow their rows.
    void Reordering(const std::function<void()>& reorder);

    // Drops: `target` is the row the dropped rows go before (the row count: the end).
    std::function<void(const std::vector<std::uint64_t>& serials, int target)> Drop;
    // Caption edits: with a handler, captions of song rows are editable and an edit is handed
    // to it (the handler renames the file and updates the row, or refuses).
    std::function<void(std::size_t row, const QString& text)> Rename;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column 0 sorts by caption, the others by their values (numbers as numbers).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

  private:
    void BeginInsertRows(std::size_t first, std::size_t last) override;
    void EndInsertRows() override;
    void BeginRemoveRows(std::size_t first, std::size_t last) override;
    void EndRemoveRows() override;
    void BeginMoveRow(std::size_t from, std::size_t to) override;
    void EndMoveRow() override;
    void BeginReset() override;
    void EndReset() override;
    void RowsChanged(std::size_t first, std::size_t last) override;

    QString Text(const SongRow& row, int column) const;

    SongList& FList;
    int FValueColumns;
    QStringList FHeaders;
    TRowShades FShades{};
    bool FHasShades = false;
    std::uint64_t FGeneration = 1;
    bool FReordering = false;
    std::vector<std::uint64_t> FPersistentSerials;  // during a reorder
    QModelIndexList FPersistent;
};

}  // namespace trovela
