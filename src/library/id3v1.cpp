/*
 * Turns the 128-byte block at the end of a song file into an Id3v1Tag and back. The byte layout is
 * known to ReadId3v1 and EncodeId3v1, which work on memory alone; ReadId3v1File and WriteId3v1File
 * wrap them with file access. Both file functions take the length from fstat and pass explicit
 * offsets to every read and write, so there is no file position to keep. A change to an offset or
 * width in the reader needs the same change in the encoder.
 */
#include "library/id3v1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

// The ID3v1 genre list (0 to 79) and its usual extension (80 on). From 84 on the table
// carries the extension's name for the next number, as the program always did, so that the
// numbers stored in existing tags keep the names their users chose.
constexpr std::string_view kGenres[kGenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    // 80 to 83: the extension's names.
    "Folk",
    "Folk/Rock",
    "National Folk",
    "Swing",
    // 84 to 143: the extension's names of 85 to 144.
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphony Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhytmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "Acapella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Comtemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Trash Metal",
    // 144
    "Unknown",
};

// A field's text: up to its first NUL, without the spaces that pad it.
std::string FieldText(const std::uint8_t* field, std::size_t width) {
    // The width bounds the loop because a completely filled field has no NUL. The NUL cut comes
    // before the space trimming, so "Abba  " followed by NUL and stale bytes gives "Abba"; leading
    // spaces stay.
    std::size_t end = 0;
    while (end < width && field[end] != 0) ++end;
    while (end > 0 && field[end - 1] == ' ') --end;
    return std::string(reinterpret_cast<const char*>(field), end);
}

// Fills exactly `width` bytes and writes no terminator: "Abba" in a 30-byte field becomes 4
// letters and 26 spaces, which FieldText takes off again.
void PutField(std::uint8_t* field, std::size_t width, std::string_view text) {
    std::size_t n = std::min(width, text.size());
    // A NUL inside the text would end it when read back: the text stops there.
    std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) n = std::min(n, nul);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', width - n);
}

// pread may deliver fewer bytes than asked, so the loop goes on from `done` until the whole count
// is there. On false the buffer may be partly filled.
bool ReadAt(int fd, std::uint8_t* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        // A signal interrupted the call before it moved a byte: the same range is asked for again.
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, as when it became shorter after fstat; without this test
        // the loop would never end.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The counterpart of ReadAt. On false some of the bytes may already be in the file, which is why
// WriteId3v1File has to cut an unfinished append.
bool WriteAt(int fd, const std::uint8_t* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string_view GenreName(int genre) {
    // Keeps the index inside the table for any int, negative ones included.
    if (genre < 0 || genre >= kUnknownGenre) return kGenres[kUnknownGenre];
    return kGenres[genre];
}

// A longer span is accepted: the tag is taken from its end. Both checks come before the first
// assignment, so a refused block changes nothing in `tag`.
bool ReadId3v1(Id3v1Tag& tag, std::span<const std::uint8_t> last128) {
    if (last128.size() < kId3v1Size) return false;
    const std::uint8_t* b = last128.data() + (last128.size() - kId3v1Size);
    if (b[0] != 'T' || b[1] != 'A' || b[2] != 'G') return false;
    // Each offset is the previous one plus its width: 3, 33, 63, 93 for the 4-byte year, 97 for
    // the comment, and 127 for the genre byte.
    tag.Title = FieldText(b + 3, 30);
    tag.Artist = FieldText(b + 33, 30);
    tag.Album = FieldText(b + 63, 30);
    tag.Year = FieldText(b + 93, 4);
    const std::uint8_t* comment = b + 97;
    // Both bytes are needed to recognise a track number. A short comment padded with NULs has zero
    // in both and one padded with spaces has a space in byte 28, so each is read as a plain
    // 30-byte comment.
    if (comment[28] == 0 && comment[29] != 0) {
        tag.Comment = FieldText(comment, 28);
        tag.Track = comment[29];
    } else {
        tag.Comment = FieldText(comment, 30);
        tag.Track = 0;
    }
    // Bytes 144 to 255 all become 144, so a stored 0xFF reads back as "Unknown" and not as -1.
    tag.Genre = std::min<int>(b[127], kUnknownGenre);
    tag.GenreName = std::string(GenreName(tag.Genre));
    return true;
}

// GenreName is not looked at: only the number Genre reaches the file, so changing the name alone
// has no effect on the bytes.
std::array<std::uint8_t, kId3v1Size> EncodeId3v1(const Id3v1Tag& tag) {
    std::array<std::uint8_t, kId3v1Size> b{};
    b[0] = 'T';
    b[1] = 'A';
    b[2] = 'G';
    PutField(&b[3], 30, tag.Title);
    PutField(&b[33], 30, tag.Artist);
    PutField(&b[63], 30, tag.Album);
    PutField(&b[93], 4, tag.Year);
    // The track has one byte, and zero there means no track to the reader. Track 7 gives a 28-byte
    // comment, a zero at 125 and 7 at 126; track 300 is left out and the comment keeps its 30
    // bytes.
    if (tag.Track > 0 && tag.Track <= 255) {
        PutField(&b[97], 28, tag.Comment);
        b[125] = 0;
        b[126] = static_cast<std::uint8_t>(tag.Track);
    } else {
        // PutField stops at a NUL and pads with spaces, so byte 125 is never zero here and the
        // reader cannot mistake the comment's end for a track number.
        PutField(&b[97], 30, tag.Comment);
    }
    // Negative numbers are tested first because they are below 144 too; each of them gives 0xFF,
    // not only -1.
    if (tag.Genre < 0)
        b[127] = 0xFF;
    else if (tag.Genre < kUnknownGenre)
        b[127] = static_cast<std::uint8_t>(tag.Genre);
    else
        b[127] = 0;
    return b;
}

bool ReadId3v1File(Id3v1Tag& tag, const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The type check is needed because open with O_RDONLY succeeds on a directory as well.
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError("Unable to open " + path);
    // Without this test a 100-byte file would give the offset -28, and the failed read would throw
    // where the answer is simply "no tag".
    if (st.st_size < static_cast<off_t>(kId3v1Size)) return false;
    std::array<std::uint8_t, kId3v1Size> last{};
    if (!ReadAt(fd.get(), last.data(), last.size(), st.st_size - static_cast<off_t>(kId3v1Size)))
        throw EFOpenError("Unable to open " + path);
    return ReadId3v1(tag, last);
}

void WriteId3v1File(const Id3v1Tag& tag, const std::string& path) {
    // Opened for reading too, since the first three bytes of a possible old tag decide where the
    // new one goes.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError("Unable to open " + path);
    // Appending is the default. A 1000-byte file without a tag is written at 1000 and grows to
    // 1128; the next call finds "TAG" at 1128 - 128 = 1000 and overwrites it there.
    off_t at = st.st_size;
    if (st.st_size >= static_cast<off_t>(kId3v1Size)) {
        std::uint8_t head[3];
        off_t last = st.st_size - static_cast<off_t>(kId3v1Size);
        if (!ReadAt(fd.get(), head, sizeof head, last)) throw EFOpenError("Unable to open " + path);
        if (head[0] == 'T' && head[1] == 'A' && head[2] == 'G') at = last;
    }
    std::array<std::uint8_t, kId3v1Size> bytes = EncodeId3v1(tag);
    // fsync belongs to the test because a disk error may only show when the data is flushed; its
    // failure is handled like that of the write.
    if (!WriteAt(fd.get(), bytes.data(), bytes.size(), at) || ::fsync(fd.get()) != 0) {
        // An appended tag that could not be written whole is taken away again, so the song
        // keeps its old length; an overwritten tag had the same length anyway.
        if (at == st.st_size) (void)::ftruncate(fd.get(), st.st_size);
        throw EFCreateError("Unable to write the tag of " + path);
    }
}

}  // namespace trovela
