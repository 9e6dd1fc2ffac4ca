/*
 * Reads text song lists in two stages. ParseTextList works on the text alone and yields comment
 * and file lines with their folders resolved; ResolveTextList then looks up each file and builds
 * the rows, putting a comment row where a file is not found. The catalogue's own comments are
 * decoded last, in one group, so their row positions are collected along the way.
 */
#include "library/text_catalogue.h"

#include <algorithm>

#include "library/row_info.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// The casts matter: where char is signed, bytes from 0x80 up would be negative, compare as below a
// blank and be trimmed from non-ASCII names.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// Turns "rock\" in the list folder "/songs" into "/songs/rock/"; a part that starts with a slash
// is kept as it is.
std::string AbsoluteFolder(std::string_view folderPart, const std::string& listFolder) {
    std::string folder(folderPart);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!folder.empty() && folder.front() == '/') return folder;
    std::string base = listFolder;
    if (base.empty() || base.back() != '/') base += '/';
    return base + folder;
}

}  // namespace

std::string FormatText(std::string_view text, std::string_view value) {
    std::string out(text);
    std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

std::vector<TextListLine> ParseTextList(std::string_view text, const std::string& listFolder,
                                        TextListFormat format) {
    std::vector<TextListLine> lines;
    // Must go before the lines are read: Trim keeps these bytes, and they would hide a "#" or "@"
    // at the start of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string current = AbsoluteFolder("", listFolder);
    std::size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line, so CR LF yields an extra empty line, which is skipped
        // below.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // In a ".cat" list "#" is an ordinary first character of a name.
        if (line.front() == '#' && format != TextListFormat::Cat) continue;
        if (line.front() == '@') {
            lines.push_back({TextListLine::Comment, {}, std::string(Trim(line.substr(1)))});
            continue;
        }
        std::size_t split = line.find_last_of("/\\");
        // The slash stays with the folder: "rock/a.mid" splits into "rock/" and "a.mid".
        std::string_view folderPart =
            split == std::string_view::npos ? std::string_view() : line.substr(0, split + 1);
        std::string_view name = split == std::string_view::npos ? line : line.substr(split + 1);
        if (name.empty()) {
            // Resolved against the list's folder, not the previous current one: "rock/" followed
            // by "live/" selects "live/" beside "rock/", not inside it.
            current = AbsoluteFolder(folderPart, listFolder);
            continue;
        }
        // A folder given with a name holds for that line alone; `current` stays for later bare
        // names.
        std::string folder = folderPart.empty() ? current : AbsoluteFolder(folderPart, listFolder);
        lines.push_back({TextListLine::File, std::move(folder), std::string(name)});
    }
    return lines;
}

std::vector<SongRow> ResolveTextList(const std::vector<TextListLine>& lines,
                                     const ScanOptions& options, std::string_view notFound,
                                     TextListFormat format, const std::string& encoding) {
    std::vector<SongRow> rows;
    std::vector<std::size_t> comments;
    FolderIndex index;
    for (const TextListLine& line : lines) {
        if (line.kind == TextListLine::Comment) {
            comments.push_back(rows.size());
            SongRow row = MakeCommentRow(line.name, std::to_string(rows.size()));
            // Position counts from 1 while the index text counts from 0: the fifth row has "4" and
            // 5.
            row.entry.Position = static_cast<std::int32_t>(rows.size() + 1);
            rows.push_back(std::move(row));
            continue;
        }
        ScanResult found = ListNamedFile(line.folder, line.name, options, rows.size(), &index,
                                         format != TextListFormat::M3u8);
        // These rows are not added to `comments`, because their text comes from the program's
        // message and must not sway the decoding of the catalogue's own comments.
        if (!found.matched) {
            std::string text = FormatText(notFound, line.name);
            DetectOemText(text);
            SongRow row = MakeCommentRow(std::move(text), std::to_string(rows.size()));
            row.entry.Position = static_cast<std::int32_t>(rows.size() + 1);
            rows.push_back(std::move(row));
            continue;
        }
        // One line may give several rows, which is why numbering follows rows.size() and not the
        // line count.
        for (SongRow& row : found.rows) rows.push_back(std::move(row));
    }
    DecodeCommentTexts(rows, comments, encoding);
    return rows;
}

void DecodeCommentTexts(std::vector<SongRow>& rows, std::span<const std::size_t> comments,
                        const std::string& encoding) {
    std::vector<std::string*> texts;
    for (std::size_t i : comments) {
        if (i >= rows.size() || !rows[i].IsComment()) continue;
        SongRow& row = rows[i];
        // The title column must exist before its address is taken. Resizing a row's columns after
        // that could leave the pointer dangling; a position listed twice is harmless, as the
        // second pass resizes nothing.
        if (row.columns.size() <= kColumnTitle) row.columns.resize(kColumnTitle + 1);
        texts.push_back(&row.columns[kColumnTitle]);
    }
    DecodeListTexts(texts, encoding);
}

}  // namespace trovela
