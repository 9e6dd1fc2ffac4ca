/*
 * Loads and saves catalogue files, choosing the reader by the extension alone. A ".jbk" file is
 * read into rows directly and its comments are then decoded together; the other formats are parsed
 * into lines first and then resolved into rows. Unknown extensions, files that cannot be read and
 * damaged ".jbk" data are reported in the returned status and detail. Saving writes only ".jbk",
 * so the last two functions tell when a conversion is due and what name it gets.
 */
#include "library/catalogue_file.h"

#include "library/jbk_file.h"
#include "library/text_catalogue.h"
#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

// Changes ASCII letters only; other bytes, such as those of UTF-8 names, pass through.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// "/a/list.cat" gives "/a", "/list.cat" gives "/" and a bare "list.cat" gives ".".
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

CatalogueFormat CatalogueFormatOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/music.d/list" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return CatalogueFormat::Unknown;
    std::string extension = Upper(path.substr(dot));
    if (extension == ".JBK") return CatalogueFormat::Jbk;
    if (extension == ".CAT") return CatalogueFormat::Cat;
    if (extension == ".M3U") return CatalogueFormat::M3u;
    if (extension == ".M3U8") return CatalogueFormat::M3u8;
    return CatalogueFormat::Unknown;
}

CatalogueLoad LoadCatalogueFile(const std::string& path, const ScanOptions& options,
                                std::string_view notFound, const std::string& encoding) {
    CatalogueLoad load;
    CatalogueFormat format = CatalogueFormatOf(path);
    if (format == CatalogueFormat::Unknown) {
        load.status = CatalogueLoad::UnknownExtension;
        load.detail = "not a .jbk, .cat, .m3u or .m3u8 file: " + path;
        return load;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const Exception& e) {
        load.status = CatalogueLoad::CannotOpen;
        load.detail = e.what();
        return load;
    }
    if (format == CatalogueFormat::Jbk) {
        JbkReadResult read = ReadJbk(bytes);
        // Taken before the status is looked at, so that a damaged file still delivers the rows
        // read up to the damage.
        load.rows = std::move(read.rows);
        std::vector<std::size_t> comments;
        for (std::size_t i = 0; i < load.rows.size(); ++i)
            if (load.rows[i].IsComment()) comments.push_back(i);
        DecodeCommentTexts(load.rows, comments, encoding);
        if (read.status == JbkReadResult::BadMagic) load.status = CatalogueLoad::BadFormat;
        if (read.status == JbkReadResult::ReadError) load.status = CatalogueLoad::ReadError;
        if (read.status != JbkReadResult::Ok) load.detail = path + ": " + read.detail;
        return load;
    }
    TextListFormat textFormat = format == CatalogueFormat::Cat   ? TextListFormat::Cat
                                : format == CatalogueFormat::M3u ? TextListFormat::M3u
                                                                 : TextListFormat::M3u8;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<TextListLine> lines = ParseTextList(text, FolderOf(path), textFormat);
    // The caller's options are const, so the list flag is set on a copy.
    ScanOptions listOptions = options;
    listOptions.catalogueList = true;
    load.rows = ResolveTextList(lines, listOptions, notFound, textFormat, encoding);
    return load;
}

void SaveCatalogueFile(const std::string& path, std::span<const SongRow> rows) {
    // The bytes are complete before the file is touched, so a failure while building them leaves
    // the old file alone.
    std::vector<std::uint8_t> bytes = WriteJbk(rows);
    WriteFileAtomically(path, bytes);
}

bool NeedsJbkConversion(std::string_view path) {
    CatalogueFormat format = CatalogueFormatOf(path);
    return format == CatalogueFormat::Cat || format == CatalogueFormat::M3u ||
           format == CatalogueFormat::M3u8;
}

// Only the last extension goes: "tape.v2.cat" becomes "tape.v2.jbk". Without one, ".jbk" is
// appended, so "a.b/list" becomes "a.b/list.jbk".
std::string JbkNameFor(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path) + ".jbk";
    return std::string(path.substr(0, dot)) + ".jbk";
}

}  // namespace trovela
