#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "library/tk_item.h"

namespace trovela {

// Told about every change of a SongList, before and after it, in the order a table model of
// the widget side needs (a Qt model forwards these to beginInsertRows, endInsertRows ...).
// Row numbers are positions in the list; `last` is inclusive.
class SongListObserver {
  public:
    virtual ~SongListObserver() = default;
    virtual void BeginInsertRows(std::size_t first, std::size_t last) = 0;
    virtual void EndInsertRows() = 0;
    virtual void BeginRemoveRows(std::size_t first, std::size_t last) = 0;
    virtual void EndRemoveRows() = 0;
    // One row moves so that it ends at position `to` (for a Qt model the destination row
    // is to + 1 when moving down, `to` when moving up).
    virtual void BeginMoveRow(std::size_t from, std::size_t to) = 0;
    virtual void EndMoveRow() = 0;
    // The whole content changes (a load, a sort).
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    virtual void RowsChanged(std::size_t first, std::size_t last) = 0;
};

// The rows of one song list. Each row owns its entry: removing or clearing rows frees them;
// rows moved inside the list keep theirs. Every inserted row gets a new serial number,
// unique in the process, that stays with it while it moves.
//
// Not thread-safe: the user-interface thread owns every list. A reader on another thread
// works on copies of entries and hands its results back with the row's serial.
class SongList {
  public:
    SongList() = default;
    SongList(const SongList&) = delete;
    SongList& operator=(const SongList&) = delete;

    void SetObserver(SongListObserver* observer) { observer_ = observer; }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const SongRow& operator[](std::size_t index) const { return rows_[index]; }
    std::span<const SongRow> rows() const { return rows_; }

    // Inserts rows before `position` (clamped to the end); returns the position of the first.
    std::size_t Insert(std::size_t position, std::vector<SongRow> rows);
    std::size_t Insert(std::size_t position, SongRow row);
    std::size_t Append(SongRow row) { return Insert(rows_.size(), std::move(row)); }
    // Removes `count` rows from `first` (clamped to the end).
    void Remove(std::size_t first, std::size_t count = 1);
    void Clear();
    // Replaces every row (a catalogue load).
    void Assign(std::vector<SongRow> rows);
    // Moves the row at `from` so that it ends at `to` (both below size()).
    void Move(std::size_t from, std::size_t to);
    // Puts the rows in a new order: order[i] is the old position of the row that goes to i.
    void Reorder(const std::vector<std::size_t>& order);

    // Changes one row in place and reports it. The function must not change `serial`.
    template <class Change>
    void Update(std::size_t index, Change change) {
        change(rows_[index]);
        if (observer_ != nullptr) observer_->RowsChanged(index, index);
    }

    // The position of the row with this serial, looking first at `hint`.
    std::optional<std::size_t> FindSerial(std::uint64_t serial, std::size_t hint = 0) const;

  private:
    void Stamp(SongRow& row);

    std::vector<SongRow> rows_;
    SongListObserver* observer_ = nullptr;
};

}  // namespace trovela
