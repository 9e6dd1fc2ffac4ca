/*
 * Turns song rows into text for the terminal commands: it fills in missing titles, escapes each
 * field and writes the finished text in one go. A caller opens the cache once, passes it to
 * FillTitles for each row, and only then formats the columns.
 */
#include "rows_output.h"

#include "library/row_info.h"
#include "platform/text_encoding.h"

namespace trovela::library_cli {

std::string Field(std::string_view songText) {
    std::string utf8 = SongTextToUtf8(songText);
    std::string out;
    out.reserve(utf8.size());
    static const char kDigits[] = "0123456789ABCDEF";
    for (char c : utf8) {
        // UTF-8 bytes from 0x80 up are negative where char is signed and would pass the test for
        // control characters below; as unsigned values they are copied unchanged.
        auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            // Two hex digits, high half first: the byte 0x1B gives 1 and 11, written \x1B.
            out += "\\x";
            out += kDigits[b >> 4];
            out += kDigits[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string KindField(const TKItem& entry) {
    std::string kind(KindName(entry.Kind));
    if (entry.Kind == skArchive && entry.MemberKind != skUnknown)
        kind.append(1, ':').append(KindName(entry.MemberKind));
    return kind;
}

void FillTitles(SongRow& row, SongInfoCache* cache) {
    // A filled row has three columns, so a second call leaves it alone.
    if (row.columns.size() != 1 || row.IsComment()) return;
    RowInfo info = ReadRowInfo(row.entry, cache);
    if (info.size) row.entry.Size = *info.size;
    row.columns.push_back(std::move(info.title));
    row.columns.push_back(std::move(info.artist));
}

std::unique_ptr<SongInfoCache> OpenCache(bool wanted) {
    if (!wanted) return nullptr;
    return std::make_unique<SongInfoCache>();
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace trovela::library_cli
