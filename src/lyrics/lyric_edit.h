#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/song_encoding.h"

namespace trovela {

class TMidiData;

// The six kinds a text row can be set to, with their meta types.
struct TLyricKind {
    std::string_view name;
    std::uint8_t type;
};
inline constexpr TLyricKind kLyricKinds[] = {{"Text", 1},      {"Copyright", 2},
                                             {"TrackName", 3}, {"InstrumentName", 4},
                                             {"Lyric", 5},     {"MiscText", 8}};

// Meta types the editor lists and rewrites: 1 to 5 and 8 to 15 (markers and cue points,
// 6 and 7, are left in the song as they are).
constexpr bool IsEditedTextType(int type) {
    return (type >= 1 && type <= 5) || (type >= 8 && type <= 15);
}
// The kind name a type shows as ("MiscText" for 8 to 15); empty for other types.
std::string_view LyricKindName(int type);
// The type of a kind name; nothing for an unknown name.
std::optional<std::uint8_t> LyricKindType(std::string_view name);

// One text-like meta event as a row of the editor.
struct TLyricRow {
    int track = 0;             // track number, 0-based
    int event = 0;             // event index within its track when read (renumbered by Insert)
    std::int32_t tick = 0;     // absolute tick
    std::uint8_t type = 1;     // meta type, kept exactly (8 to 15 all show as "MiscText")
    std::string text;          // the text as UTF-8, as shown and edited
    std::string original;      // the bytes the song held; written back while `text` is unchanged
    std::string originalText;  // `original` as UTF-8
    bool operator==(const TLyricRow&) const = default;
};

// The editing state of one song's texts, without widgets: the rows read from the song, the
// edits, and writing them back. The editor works on its own copy of the song, so the song
// the player holds is never touched.
//
// Threads: UI thread only.
class TLyricEdit {
  public:
    TLyricEdit();
    ~TLyricEdit();
    TLyricEdit(const TLyricEdit&) = delete;
    TLyricEdit& operator=(const TLyricEdit&) = delete;

    // Opens the song file into the editor's own song and reads its rows; throws what the
    // song reader throws (the editor is left empty then).
    void Open(const std::string& path);
    // Reads rows from song bytes already in memory (a file of `fileName`).
    void OpenFromBytes(const std::vector<std::uint8_t>& bytes, const std::string& fileName);

    const std::string& FileName() const;
    const std::vector<TLyricRow>& Rows() const { return FRows; }
    std::size_t RowCount() const { return FRows.size(); }
    int TrackCount() const;
    bool Modified() const { return FModified; }
    const SongEncoding& Encoding() const { return FEncoding; }

    // Edits of one row; each returns false and changes nothing when the value is refused
    // (row out of range, tick negative or beyond 2^31-1, unknown kind, text not UTF-8 or too
    // long for one event). Any accepted change marks the song modified.
    bool SetTick(std::size_t row, std::int64_t tick);
    bool SetTickText(std::size_t row, std::string_view text);
    bool SetKind(std::size_t row, std::string_view kindName);
    bool SetText(std::size_t row, std::string_view utf8);
    // Duplicates a row below it; the rows of the same track after it get event numbers one
    // higher. Returns the new row's position (nothing for a row out of range).
    std::optional<std::size_t> Insert(std::size_t row);
    bool Remove(std::size_t row);

    // The bytes a row writes: its original bytes while its text is unchanged, else the text
    // in the song's character set (UTF-8 when the character set cannot hold it).
    std::string BytesOf(const TLyricRow& row) const;

    // Replaces every text-like meta event of the editor's song with the rows, in row order.
    void Apply();
    // Apply, then writes the song to `path` atomically (the file keeps its permissions, so a
    // read-only file stays read-only). Clears the modified flag. Throws on failure, with the
    // rows kept as they were.
    void SaveAs(const std::string& path);
    void Save();
    // The song as it would be saved (rows applied).
    std::vector<std::uint8_t> SaveToBytes();

    // The song object the rows came from (tests and the benchmark read it back).
    TMidiData& Song() { return *FSong; }

  private:
    void ReadRows();

    std::unique_ptr<TMidiData> FSong;
    std::vector<TLyricRow> FRows;
    SongEncoding FEncoding;
    bool FModified = false;
};

// The rows of a song: every meta event of the edited types of tracks 0 to count-1, in track
// and event order, texts read in `encoding`.
std::vector<TLyricRow> LyricRowsOf(const TMidiData& song, const SongEncoding& encoding);
// The encoding of the song's texts decided from its text-like meta events together.
SongEncoding TextEncodingOf(const TMidiData& song);
// Text given as UTF-8 in the character set `charset` (an iconv name; empty: Windows-1252).
// Nothing when the character set cannot hold it.
std::optional<std::string> Utf8ToCharset(std::string_view utf8, const std::string& charset);

}  // namespace trovela
