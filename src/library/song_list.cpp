/*
 * Keeps the rows of a list and wraps every structural change in a Begin and an End call to the
 * observer, if one is set. Rows get their serial when they enter through Insert or Assign, while
 * moving and reordering carry it along, so FindSerial can find a row again after its position has
 * changed. Requests that cannot apply, such as a removal past the end or an order that is no
 * permutation, return before any observer call.
 */
#include "library/song_list.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

namespace trovela {

namespace {
std::atomic<std::uint64_t> nextSerial{1};
}  // namespace

void SongList::Stamp(SongRow& row) {
    // Relaxed order is enough: the serials need to differ, but they order no other memory.
    row.serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
}

std::size_t SongList::Insert(std::size_t position, std::vector<SongRow> rows) {
    position = std::min(position, rows_.size());
    // Returning here also protects the inclusive `last` below, which has no value for zero rows:
    // at position 0 it would wrap around.
    if (rows.empty()) return position;
    for (SongRow& row : rows) Stamp(row);
    if (observer_ != nullptr) observer_->BeginInsertRows(position, position + rows.size() - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position),
                 std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (observer_ != nullptr) observer_->EndInsertRows();
    return position;
}

std::size_t SongList::Insert(std::size_t position, SongRow row) {
    std::vector<SongRow> one;
    one.push_back(std::move(row));
    return Insert(position, std::move(one));
}

void SongList::Remove(std::size_t first, std::size_t count) {
    if (first >= rows_.size() || count == 0) return;
    // Compares with the rows left instead of adding first and count, which could overflow. With 10
    // rows, first 8 and count 5, two rows go and 8 to 9 is reported.
    count = std::min(count, rows_.size() - first);
    if (observer_ != nullptr) observer_->BeginRemoveRows(first, first + count - 1);
    auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    rows_.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
    if (observer_ != nullptr) observer_->EndRemoveRows();
}

void SongList::Clear() {
    if (observer_ != nullptr) observer_->BeginReset();
    rows_.clear();
    if (observer_ != nullptr) observer_->EndReset();
}

void SongList::Assign(std::vector<SongRow> rows) {
    for (SongRow& row : rows) Stamp(row);
    if (observer_ != nullptr) observer_->BeginReset();
    rows_ = std::move(rows);
    if (observer_ != nullptr) observer_->EndReset();
}

void SongList::Move(std::size_t from, std::size_t to) {
    if (from >= rows_.size() || to >= rows_.size() || from == to) return;
    if (observer_ != nullptr) observer_->BeginMoveRow(from, to);
    auto at = [&](std::size_t i) { return rows_.begin() + static_cast<std::ptrdiff_t>(i); };
    // Rotating shifts just the rows between the two positions. For A B C D, moving 1 to 3 gives A
    // C D B, and moving 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(at(from), at(from) + 1, at(to) + 1);
    else
        std::rotate(at(to), at(from), at(from) + 1);
    if (observer_ != nullptr) observer_->EndMoveRow();
}

void SongList::Reorder(const std::vector<std::size_t>& order) {
    if (order.size() != rows_.size()) return;
    // The whole order is checked before any row is moved out, since a repeated position would take
    // an already emptied row. For A B C the order {2, 0, 1} gives C A B.
    std::vector<bool> seen(order.size(), false);
    for (std::size_t old : order) {
        if (old >= order.size() || seen[old]) return;  // not a permutation: leave the rows
        seen[old] = true;
    }
    std::vector<SongRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t old : order) sorted.push_back(std::move(rows_[old]));
    if (observer_ != nullptr) observer_->BeginReset();
    rows_ = std::move(sorted);
    if (observer_ != nullptr) observer_->EndReset();
}

std::optional<std::size_t> SongList::FindSerial(std::uint64_t serial, std::size_t hint) const {
    // A stale hint, even one past the end, costs no more than the full search below.
    if (hint < rows_.size() && rows_[hint].serial == serial) return hint;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].serial == serial) return i;
    return std::nullopt;
}

}  // namespace trovela
