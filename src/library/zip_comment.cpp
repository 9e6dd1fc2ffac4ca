/*
 * Reads, searches, builds and writes the song information kept in a zip archive's comment. For
 * reading, ReadZipComment yields lines and FindMemberInfo looks up one member at a time, changing
 * those lines as it goes, so the same vector should serve for a whole listing. For writing,
 * BuildInfoBlock makes lines from song rows, JoinLines turns them into text, and WriteZipComment
 * stores text in the archive.
 */
#include "library/zip_comment.h"

#include <unistd.h>

#include "library/zip_archive.h"
#include "library/zip_member_names.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper case with one folder separator, for comparing names.
std::string NameKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = c == '/' ? '\\' : UpperAscii(c);
    return key;
}

// The prefix must be given in upper case, since only the line's characters are converted.
bool BeginsWith(std::string_view line, std::string_view upperPrefix) {
    if (line.size() < upperPrefix.size()) return false;
    for (std::size_t i = 0; i < upperPrefix.size(); ++i)
        if (UpperAscii(line[i]) != upperPrefix[i]) return false;
    return true;
}

bool IsBlockLine(std::string_view line) {
    return BeginsWith(line, "BFIL") || BeginsWith(line, "EFIL");
}

// Everything up to the space character counts as blank, tabs and control characters too. The cast
// keeps bytes from 0x80 up from comparing as negative and being trimmed.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break. "a\r\n\r\nb" gives "a", "" and "b", while a break at the very
        // end adds no empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::optional<std::vector<std::string>> ReadZipComment(const std::string& archivePath) {
    try {
        ZipArchive archive = ZipArchive::Open(archivePath);
        // An archive without a comment gives an empty list, which differs from the nullopt of a
        // failed read.
        return SplitLines(archive.Comment());
    } catch (const EZipError&) {
        return std::nullopt;
    }
}

bool FindMemberInfo(std::string_view memberName, std::vector<std::string>& lines,
                    std::string& title, std::string& artist) {
    title.clear();
    artist.clear();
    const std::string key = NameKey(memberName);
    if (key.empty()) return false;
    // lines.size() stands for "not found yet" and also ends both searches at the first hit.
    std::size_t found = lines.size();
    for (std::size_t i = 0; i < lines.size() && found == lines.size(); ++i)
        if (BeginsWith(lines[i], "BFIL") &&
            NameKey(TrimBlanks(std::string_view(lines[i]).substr(4))) == key)
            found = i;
    // Reached without a hit only when no line holds exactly the name; this accepts extra text
    // around it, as in "BFIL 01 a.kar" for "A.KAR".
    for (std::size_t i = 0; i < lines.size() && found == lines.size(); ++i)
        if (BeginsWith(lines[i], "BFIL") && NameKey(lines[i]).find(key) != std::string::npos)
            found = i;
    if (found == lines.size()) return false;
    auto at = [&](std::size_t i) { return lines.begin() + static_cast<std::ptrdiff_t>(i); };
    // After the erase, `found` is the position of the line that followed. `at` makes a new
    // iterator each time because erase invalidates the old ones.
    lines.erase(at(found));
    if (found < lines.size() && !IsBlockLine(lines[found])) {
        title = lines[found];
        lines.erase(at(found));
        if (found < lines.size() && !IsBlockLine(lines[found])) artist = lines[found];
    }
    return true;
}

std::vector<std::string> BuildInfoBlock(const std::string& archivePath,
                                        std::span<const std::string> directoryNames,
                                        std::span<const SongRow> rows) {
    std::vector<std::string> lines;
    for (const std::string& archiveName : directoryNames) {
        // Rows hold member names with "\", so the directory's name is converted before comparing.
        std::string member = MemberNameOf(archiveName);
        for (const SongRow& row : rows) {
            if (row.entry.Kind != skArchive || row.entry.Path != archivePath ||
                row.entry.MemberName != member)
                continue;
            lines.push_back("BFIL " + member);
            // An empty title still takes up a line, so the artist is not read back as the title.
            lines.emplace_back(row.Column(kColumnTitle));
            lines.emplace_back(row.Column(kColumnArtist));
        }
    }
    return lines;
}

// No break follows the last line: "a" and "b" give "a\r\nb", which SplitLines turns back into the
// same two.
std::string JoinLines(std::span<const std::string> lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void WriteZipComment(const std::string& archivePath, std::string_view text) {
    // Replacing a file by rename depends on the folder's permissions, so the archive's own write
    // permission is tested here.
    if (::access(archivePath.c_str(), W_OK) != 0) throw EZipError("ReadOnly file: " + archivePath);
    // Converting comes before SetComment, so its 65535-byte limit applies to the UTF-8 form, where
    // an accented Windows-1252 letter grows from one byte to two.
    std::string comment = IsValidUtf8(text) ? std::string(text) : Windows1252ToUtf8(text);
    ZipArchive archive = ZipArchive::OpenForUpdate(archivePath);
    archive.SetComment(comment);
    archive.Commit();
}

}  // namespace trovela
