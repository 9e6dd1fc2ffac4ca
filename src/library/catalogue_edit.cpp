/*
 * Edits lists of catalogue rows in memory. The free functions take a SongList and change it
 * through its own methods, such as Insert, Reorder and Update; positions past the end are clamped
 * or dropped before they reach the list. CatalogueModel wraps them around one list and adds a file
 * name and a modified flag, which its edits set and which New, Open and SaveTo clear.
 */
#include "library/catalogue_edit.h"

#include <algorithm>
#include <limits>

#include "library/list_search.h"
#include "platform/text_encoding.h"

namespace trovela {

// Blanks are skipped only in front: "  -12" gives -12, while "12 ", "12a" and a lone sign give 0.
// A result of 0 therefore does not tell a written zero from unreadable text.
std::int64_t IndexNumberOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return 0;
        // Checked before multiplying, because signed overflow is undefined. The bound,
        // 922337203685477579, leaves room for any last digit; once the value passes it, a further
        // digit makes the text read as 0.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Starts from 0, so negative numbers never win and the number after it is at least 1.
std::int64_t HighestIndexNumber(const SongList& list) {
    std::int64_t highest = 0;
    for (const SongRow& row : list.rows())
        highest = std::max(highest, IndexNumberOf(row.Column(kColumnIndex)));
    return highest;
}

bool NeedsDuplicateQuestion(const SongList& catalogue, std::optional<std::size_t> before,
                            std::string_view caption) {
    if (before && *before < catalogue.size()) {
        // Position 0 has no row above it, so nothing is asked there. With `before` 3 only row 2 is
        // compared; an equal caption at 3 itself does not count.
        return *before > 0 && catalogue.size() > 1 && catalogue[*before - 1].caption == caption;
    }
    // Appended: the row would follow the last one.
    return !catalogue.empty() && catalogue[catalogue.size() - 1].caption == caption;
}

// The copies are finished before the list changes, so the sources may lie in the catalogue itself.
// With a highest number of 7, two sources get 8 and 9, wherever they are inserted.
std::size_t AddToCatalogue(SongList& catalogue, std::span<const SongRow> sources,
                           std::optional<std::size_t> before) {
    std::size_t position = before && *before < catalogue.size() ? *before : catalogue.size();
    std::int64_t number = HighestIndexNumber(catalogue);
    std::vector<SongRow> added;
    added.reserve(sources.size());
    for (const SongRow& source : sources) {
        SongRow row = CopyEntry(source);
        row.SetColumn(kColumnIndex, std::to_string(++number));
        added.push_back(std::move(row));
    }
    return catalogue.Insert(position, std::move(added));
}

std::size_t MoveRow(SongList& list, std::size_t from, std::size_t to) {
    if (list.empty() || from >= list.size()) return from;
    to = std::min(to, list.size() - 1);
    list.Move(from, to);
    return to;
}

// Builds the whole new order and applies it with one Reorder. Six rows, selection {4, 1} and
// target 3: sorted {1, 4}, one of them before the target, so start is 2. The other rows 0, 2, 3, 5
// become 0, 2, 1, 4, 3, 5 and the result is {2, 3}.
std::vector<std::size_t> MoveRows(SongList& list, std::span<const std::size_t> selected,
                                  std::size_t target) {
    std::vector<std::size_t> sorted(selected.begin(), selected.end());
    std::sort(sorted.begin(), sorted.end());
    // A position given twice would put its row into the order twice, and one past the end would
    // index outside `chosen`.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [&](std::size_t i) { return i >= list.size(); }),
                 sorted.end());
    target = std::min(target, list.size());
    // Where the block starts once the selected rows are out of the list.
    std::size_t before = static_cast<std::size_t>(
        std::count_if(sorted.begin(), sorted.end(), [&](std::size_t i) { return i < target; }));
    // Equals the number of unselected rows in front of the target, so it is a valid insertion
    // point in `order`.
    std::size_t start = target - before;
    std::vector<bool> chosen(list.size(), false);
    for (std::size_t i : sorted) chosen[i] = true;
    std::vector<std::size_t> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!chosen[i]) order.push_back(i);
    // A new order, not removal and insertion: the rows keep their entries and serials.
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(start), sorted.begin(), sorted.end());
    list.Reorder(order);
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < sorted.size(); ++k) positions.push_back(start + k);
    return positions;
}

std::vector<SongRow> CopyRows(const SongList& list, std::span<const std::size_t> selected) {
    std::vector<SongRow> clipboard;
    for (std::size_t i : selected)
        if (i < list.size()) clipboard.push_back(CopyEntry(list[i]));
    return clipboard;
}

std::optional<std::size_t> CutRows(SongList& list, std::span<const std::size_t> selected,
                                   std::vector<SongRow>& clipboard) {
    std::vector<std::size_t> sorted(selected.begin(), selected.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [&](std::size_t i) { return i >= list.size(); }),
                 sorted.end());
    clipboard = CopyRows(list, sorted);
    if (sorted.empty()) return list.empty() ? std::nullopt : std::optional<std::size_t>(0);
    // From the back, so that each removal leaves the smaller positions still to be removed valid.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) list.Remove(*it);
    if (list.empty()) return std::nullopt;
    // With five rows, cutting {1, 3} gives 1, where the old row 2 now stands; cutting {3, 4}
    // leaves three rows, so 3 is clamped to 2.
    return std::min(sorted.front(), list.size() - 1);
}

// Copies the clipboard rows again instead of moving them, so one clipboard can be pasted
// repeatedly. Unlike AddToCatalogue, it assigns no new index numbers itself.
std::size_t PasteRows(SongList& list, std::span<const SongRow> clipboard,
                      std::optional<std::size_t> before) {
    std::vector<SongRow> copies;
    copies.reserve(clipboard.size());
    for (const SongRow& row : clipboard) copies.push_back(CopyEntry(row));
    std::size_t position = before && *before < list.size() ? *before : list.size();
    return list.Insert(position, std::move(copies));
}

// Both numbers are taken before the row is added: after four rows the index column is "4" and
// Position, counted from one, is 5.
std::size_t AppendCommentRow(SongList& list, std::string text) {
    DetectOemText(text);
    SongRow row = MakeCommentRow(std::move(text), std::to_string(list.size()));
    row.entry.Position = static_cast<std::int32_t>(list.size() + 1);
    return list.Append(std::move(row));
}

std::size_t InsertCommentRow(SongList& list, std::string text,
                             std::optional<std::size_t> selected) {
    DetectOemText(text);
    std::size_t position = 0;
    std::string number = "1";
    if (selected && *selected < list.size()) {
        position = *selected;
        // Read as a number instead of copied as text, so " 7" gives "7" and an unreadable column
        // gives "0".
        number = std::to_string(IndexNumberOf(list[position].Column(kColumnIndex)));
    }
    SongRow row = MakeCommentRow(std::move(text), number);
    row.entry.Position = static_cast<std::int32_t>(position + 1);
    return list.Insert(position, std::move(row));
}

// Must run from front to back, because a comment row copies the column of the row above, which has
// to hold its new number by then. Comment, song, song, comment, song get 0, 1, 2, 2, 3.
void Renumber(SongList& list) {
    std::int64_t number = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string value;
        if (list[i].IsComment())
            value = i == 0 ? "0" : std::string(list[i - 1].Column(kColumnIndex));
        else
            value = std::to_string(++number);
        // Rows that already show the right value are left alone, but a row with no stored columns
        // is updated anyway so that the value is written into it.
        if (list[i].Column(kColumnIndex) == value && !list[i].columns.empty()) continue;
        list.Update(i, [&](SongRow& row) { row.SetColumn(kColumnIndex, value); });
    }
}

RowFields FieldsOf(const SongRow& row) {
    RowFields fields;
    fields.caption = row.caption;
    for (std::size_t k = 0; k < fields.columns.size(); ++k)
        fields.columns[k] = std::string(row.Column(k + 1));
    return fields;
}

void SetRowFields(SongList& list, std::size_t index, const RowFields& fields) {
    if (index >= list.size()) return;
    list.Update(index, [&](SongRow& row) {
        if (row.IsComment()) row.caption = fields.caption;
        // Has to come before the loop, which writes by index; longer rows keep their extra values.
        if (row.columns.size() < kColumnCount) row.columns.resize(kColumnCount);
        for (std::size_t k = 0; k < fields.columns.size(); ++k)
            row.columns[k + 1] = fields.columns[k];
    });
}

void SetPictureOfRows(SongList& list, std::span<const std::size_t> selected,
                      const std::string& picture) {
    for (std::size_t i : selected) {
        if (i >= list.size()) continue;
        list.Update(i, [&](SongRow& row) {
            if (row.columns.size() < kColumnCount) row.columns.resize(kColumnCount);
            row.columns[kColumnPicture] = picture;
        });
    }
}

void CatalogueModel::New() {
    rows_.Clear();
    file_ = kDefaultName;
    modified_ = false;
}

// List and file name are taken over whatever the status is, so after a failed open the old rows
// are gone and the caller must look at the status. The returned load has no rows left in it.
CatalogueLoad CatalogueModel::Open(const std::string& path, const ScanOptions& options,
                                   std::string_view notFound, const std::string& encoding) {
    CatalogueLoad load = LoadCatalogueFile(path, options, notFound, encoding);
    rows_.Assign(std::move(load.rows));
    load.rows.clear();
    file_ = path;
    modified_ = false;
    return load;
}

// The save comes first: if it throws, file name and flag are unchanged.
void CatalogueModel::SaveTo(const std::string& path) {
    SaveCatalogueFile(path, rows_.rows());
    file_ = path;
    modified_ = false;
}

// The flag is set without looking at the outcome, as in the edits down to Renumber, so an edit
// that changes nothing still marks the catalogue modified.
std::size_t CatalogueModel::Add(std::span<const SongRow> sources,
                                std::optional<std::size_t> before) {
    modified_ = true;
    return AddToCatalogue(rows_, sources, before);
}

std::size_t CatalogueModel::Move(std::size_t from, std::size_t to) {
    modified_ = true;
    return MoveRow(rows_, from, to);
}

std::vector<std::size_t> CatalogueModel::MoveBlock(std::span<const std::size_t> selected,
                                                   std::size_t target) {
    modified_ = true;
    return MoveRows(rows_, selected, target);
}

std::optional<std::size_t> CatalogueModel::Cut(std::span<const std::size_t> selected,
                                               std::vector<SongRow>& clipboard) {
    modified_ = true;
    return CutRows(rows_, selected, clipboard);
}

std::size_t CatalogueModel::Paste(std::span<const SongRow> clipboard,
                                  std::optional<std::size_t> before) {
    modified_ = true;
    return PasteRows(rows_, clipboard, before);
}

std::size_t CatalogueModel::InsertComment(std::string text, std::optional<std::size_t> selected) {
    modified_ = true;
    return InsertCommentRow(rows_, std::move(text), selected);
}

void CatalogueModel::SetFields(std::size_t index, const RowFields& fields) {
    modified_ = true;
    SetRowFields(rows_, index, fields);
}

void CatalogueModel::SetPicture(std::span<const std::size_t> selected, const std::string& picture) {
    modified_ = true;
    SetPictureOfRows(rows_, selected, picture);
}

void CatalogueModel::Renumber() {
    modified_ = true;
    trovela::Renumber(rows_);
}

// Unlike the other edits, sets the flag only when a path changed.
bool CatalogueModel::ReplacePaths(std::string_view from, std::string_view to) {
    bool changed = trovela::ReplacePaths(rows_, from, to);
    if (changed) modified_ = true;
    return changed;
}

}  // namespace trovela
