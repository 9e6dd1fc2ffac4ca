/*
 * Turns edited tag fields into the bytes an ID3v1 tag can hold, writes them to the MP3 file and
 * carries the stored values back to the song's list row. Text conversion comes before EditedTag,
 * because the widths count bytes: an accented letter takes two in UTF-8 but one in Windows-1252.
 * The resulting tag goes to WriteTagWithPermission and then to UpdateRowFromTag, so that file and
 * row agree. The functions share no state; a failed open comes back in the result.
 */
#include "library/mp3_tag_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Windows-1252's characters 0x80 to 0x9F (0: unassigned).
constexpr char32_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte for a character, or -1 when it has none: U+20AC is found at index 0 and gives 0x80. The
// code points 0x80 to 0x9F themselves are not in the table, so they give -1.
int To1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] != 0 && kHigh1252[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

std::string CutToWidth(std::string_view text, std::size_t width) {
    if (text.size() <= width) return std::string(text);
    if (!IsMultiByteUtf8(text)) return std::string(text.substr(0, width));
    std::size_t end = 0;
    while (end < text.size()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, end, c);
        // With width 30, 29 ASCII letters and then a two-byte character stop here at end 29, since
        // 29 + 2 exceeds 30.
        if (length == 0 || end + length > width) break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

std::string SongTextFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(utf8, i, c);
        const int b = length == 0 ? -1 : To1252(c);
        // One character without a byte, or one that does not decode, discards the bytes gathered
        // so far, so the result never mixes two encodings.
        if (b < 0) return std::string(utf8);
        out.push_back(static_cast<char>(b));
        i += length;
    }
    return out;
}

Id3v1Tag EditedTag(Id3v1Tag read, const Mp3TagEdit& edit) {
    // Cut, then without the blanks at the end the tag's padding would make of them, so the
    // texts are the ones the file gives back when it is read again.
    auto stored = [](std::string_view text, std::size_t width) {
        std::string s = CutToWidth(text, width);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    };
    read.Title = stored(edit.Title, kTagTextWidth);
    read.Artist = stored(edit.Artist, kTagTextWidth);
    read.Album = stored(edit.Album, kTagTextWidth);
    read.Year = stored(edit.Year, kTagYearWidth);
    // A number outside the genre table becomes -1 before the name is looked up, so number and name
    // stay in step.
    read.Genre = edit.Genre >= 0 && edit.Genre < kGenreCount ? edit.Genre : -1;
    read.GenreName = std::string(GenreName(read.Genre));
    return read;
}

TagWriteResult WriteTagWithPermission(const std::string& path, const Id3v1Tag& tag,
                                      const std::function<bool(const std::string& path)>& askReadOnly) {
    TagWriteResult result;
    struct stat st {};
    const bool haveMode = ::stat(path.c_str(), &st) == 0;
    result.attribError = !haveMode;
    bool madeWritable = false;
    if (haveMode) {
        // Read-only for its owner: the write bit is off (root writes anyway, so the bit is
        // what tells, not whether an open would succeed).
        const bool readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
        if (readOnly) {
            // An empty callback counts as a no; calling it would throw.
            if (!askReadOnly || !askReadOnly(path)) {
                result.openError = true;
                result.reason = "the file is read-only";
                return result;
            }
            // The mask drops the file type bits from st_mode: 0444 becomes 0644 for the write.
            if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
                result.openError = true;
                result.reason = std::strerror(errno);
                return result;
            }
            madeWritable = true;
        }
    }
    try {
        WriteId3v1File(tag, path);
        result.written = true;
    } catch (const EFCreateError& e) {
        result.openError = true;
        result.reason = e.what();
    } catch (const EFOpenError& e) {
        result.openError = true;
        result.reason = e.what();
    }
    // Both handlers lead here, so a failed open also gets the old mode back; st still holds the
    // one read before the change.
    if (madeWritable) (void)::chmod(path.c_str(), st.st_mode & 07777);
    return result;
}

void UpdateRowFromTag(SongRow& row, const Id3v1Tag& written, const std::string* picture) {
    row.SetColumn(kColumnTitle, written.Title);
    row.SetColumn(kColumnArtist, written.Artist);
    row.SetColumn(kColumnStyle, std::string(GenreName(written.Genre)));
    row.SetColumn(kColumnAlbum, written.Album);
    row.SetColumn(kColumnYear, written.Year);
    if (picture != nullptr) row.SetColumn(kColumnPicture, *picture);
}

}  // namespace trovela
