/*
 * Builds the entry and row values that song lists work with: entries from a path, captions from a
 * file name, copies for another list, and comment rows.
 */
#include "library/tk_item.h"

#include <utility>

namespace trovela {

TKItem TKItem::FromPath(std::string path) {
    TKItem item(KindOfName(path));
    item.Path = std::move(path);
    return item;
}

void SongRow::SetColumn(std::size_t index, std::string value) {
    // A gap is filled with empty texts: setting column 2 on a row with one column makes three.
    if (columns.size() <= index) columns.resize(index + 1);
    columns[index] = std::move(value);
}

std::string CaptionOfName(std::string_view path) {
    std::size_t part = path.find_last_of("/\\");
    std::string_view name = part == std::string_view::npos ? path : path.substr(part + 1);
    std::string_view extension = ExtensionOf(name);
    return std::string(name.substr(0, name.size() - extension.size()));
}

// The tick and the serial are left at their defaults too, so the copy starts unticked and without
// the source's identity.
SongRow CopyEntry(const SongRow& source) {
    SongRow row;
    row.caption = source.caption;
    row.columns = source.columns;
    row.picture = source.picture;
    row.entry.Path = source.entry.Path;
    row.entry.MemberName = source.entry.MemberName;
    row.entry.Kind = source.entry.Kind;
    row.entry.MemberKind = source.entry.MemberKind;
    row.entry.Size = source.entry.Size;
    return row;
}

SongRow MakeCommentRow(std::string text, std::string indexText) {
    SongRow row;
    row.entry.Kind = skComment;
    row.picture = kCommentPicture;
    row.columns.push_back(std::move(indexText));
    row.columns.push_back(std::move(text));
    return row;
}

}  // namespace trovela
