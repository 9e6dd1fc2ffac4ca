#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue_file.h"
#include "library/song_list.h"

namespace trovela {

// Edits of song lists at the data level. Selections are sorted row positions; functions
// give back the positions the widget side selects afterwards. Main thread.

// A row's index column read as an integer (leading blanks and a sign allowed); 0 when it is
// not a number.
std::int64_t IndexNumberOf(std::string_view text);
// The highest index number of a list (0 for an empty list).
std::int64_t HighestIndexNumber(const SongList& list);

// Whether adding a row with this caption asks "is already added, add it anyway?": the row
// would land right after a row of the same caption. `before` is the selected row the new
// one goes before (none: it goes to the end, after the last row).
bool NeedsDuplicateQuestion(const SongList& catalogue, std::optional<std::size_t> before,
                            std::string_view caption);

// Adds copies of rows (CopyEntry) before `before`, or at the end; each gets the highest
// index number of the catalogue + 1. Returns the position of the first.
std::size_t AddToCatalogue(SongList& catalogue, std::span<const SongRow> sources,
                           std::optional<std::size_t> before);

// Moves the row at `from` to `to` (a `to` past the end moves it to the end); the row keeps
// its entry and its number. Returns its new position.
std::size_t MoveRow(SongList& list, std::size_t from, std::size_t to);
// Moves the selected rows as a block so that they land before the row now at `target` (at
// the end when `target` is past it), in their order. Returns their new positions.
std::vector<std::size_t> MoveRows(SongList& list, std::span<const std::size_t> selected,
                                  std::size_t target);

// Copies the selected rows into a clipboard list (CopyEntry: new entries).
std::vector<SongRow> CopyRows(const SongList& list, std::span<const std::size_t> selected);
// Copies the selected rows into the clipboard list and deletes them. Returns the position to
// select afterwards (the first position cut, or the last row), none when the list is empty.
std::optional<std::size_t> CutRows(SongList& list, std::span<const std::size_t> selected,
                                   std::vector<SongRow>& clipboard);
// Inserts copies of the clipboard rows before `before` (each after the previous), or at the
// end. Returns the position of the first.
std::size_t PasteRows(SongList& list, std::span<const SongRow> clipboard,
                      std::optional<std::size_t> before);

// A comment row appended: its index column is the number of rows before it.
std::size_t AppendCommentRow(SongList& list, std::string text);
// A comment row placed before the selected row, with that row's number; with nothing
// selected it becomes the first row, numbered 1.
std::size_t InsertCommentRow(SongList& list, std::string text, std::optional<std::size_t> selected);

// Songs get 1, 2, 3 ... in the index column; a comment row gets "0" when it is the first
// row, else the number of the row before it.
void Renumber(SongList& list);

// The seven lines of the row editor: the caption (changed on comment rows only), then
// title, artist, style, album, year and picture.
struct RowFields {
    std::string caption;
    std::array<std::string, 6> columns;
};
RowFields FieldsOf(const SongRow& row);
// Sets a row's fields: the row is extended to seven column values.
void SetRowFields(SongList& list, std::size_t index, const RowFields& fields);
// Gives every selected row the picture path (extending it to seven column values).
void SetPictureOfRows(SongList& list, std::span<const std::size_t> selected,
                      const std::string& picture);

// The catalogue on the "Catalogues" page: its rows, its file and whether it was changed
// since it was opened or saved. Every edit through it marks it modified.
class CatalogueModel {
  public:
    static constexpr const char* kDefaultName = "default.jbk";

    SongList& rows() { return rows_; }
    const SongList& rows() const { return rows_; }
    const std::string& file() const { return file_; }
    bool modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // An empty catalogue named "default.jbk".
    void New();
    // Reads a catalogue (see LoadCatalogueFile); the rows read replace the list, even when
    // reading stopped on an error. The file becomes the catalogue's file; not modified.
    CatalogueLoad Open(const std::string& path, const ScanOptions& options,
                       std::string_view notFound = kNotFoundText,
                       const std::string& encoding = "");
    // Writes the rows as ".jbk" to `path`, which becomes the catalogue's file. Throws
    // EFCreateError; the catalogue then stays modified so the work is not lost.
    void SaveTo(const std::string& path);

    std::size_t Add(std::span<const SongRow> sources, std::optional<std::size_t> before);
    std::size_t Move(std::size_t from, std::size_t to);
    std::vector<std::size_t> MoveBlock(std::span<const std::size_t> selected, std::size_t target);
    std::optional<std::size_t> Cut(std::span<const std::size_t> selected,
                                   std::vector<SongRow>& clipboard);
    std::size_t Paste(std::span<const SongRow> clipboard, std::optional<std::size_t> before);
    std::size_t InsertComment(std::string text, std::optional<std::size_t> selected);
    void SetFields(std::size_t index, const RowFields& fields);
    void SetPicture(std::span<const std::size_t> selected, const std::string& picture);
    void Renumber();
    // Replaces a folder at the start of every path (see ReplacePaths); true when any changed.
    bool ReplacePaths(std::string_view from, std::string_view to);

  private:
    SongList rows_;
    std::string file_;
    bool modified_ = false;
};

}  // namespace trovela
