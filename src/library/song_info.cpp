/*
 * Finds title, artist and size for one library entry while reading only the part of its file that
 * the kind calls for. ReadSongInfo decides whether the kind carries texts at all, then hands the
 * entry to the archive reader or the plain-file reader; both switch on the kind and pass a head, a
 * tail or a scanned source to the matching title parser. A false result from either discards what
 * was gathered. No state is kept between calls.
 */
#include "library/song_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "library/id3v1.h"
#include "library/title_readers.h"
#include "library/zip_archive.h"
#include "library/zip_member_names.h"
#include "platform/file_io.h"

namespace trovela {

namespace {

// Sizes are signed 32-bit numbers, so a larger file is capped instead of turning negative:
// 3,000,000,000 bytes becomes 2,147,483,647.
std::int32_t ClampSize(std::uint64_t size) {
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// Opens a regular file for reading; -1 when it cannot be opened.
int OpenRegular(const std::string& path, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Checking the open descriptor rather than the path makes the answer hold for the very file
    // that will be read. On success the caller owns the descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::uint8_t> ReadHead(int fd, std::size_t count) {
    std::vector<std::uint8_t> head(count);
    FileSource source(fd);
    // Shrinks to the bytes really read, so a short file gives no zero padding that a parser could
    // take for content.
    head.resize(source.ReadAt(0, head.data(), count));
    return head;
}

bool ReadPlainFile(const TKItem& entry, SongInfo& info, TitleArtist& texts) {
    struct stat st {};
    FileDescriptor fd(OpenRegular(entry.Path, st));
    if (fd.get() < 0) return false;
    switch (entry.Kind) {
        case skTxk: {
            texts = ReadTxkTitles(ReadHead(fd.get(), kTxkHeadSize));
            struct stat companion {};
            // The size reported for a text karaoke song is that of its MIDI companion. Without one
            // it stays unset, yet the read still succeeds.
            if (::stat(CompanionPath(entry.Path, "MID").c_str(), &companion) == 0 &&
                S_ISREG(companion.st_mode))
                info.size = ClampSize(static_cast<std::uint64_t>(companion.st_size));
            break;
        }
        case skKar: {
            info.size = ClampSize(static_cast<std::uint64_t>(st.st_size));
            FileSource source(fd.get());
            texts = ReadKarTitles(source);
            break;
        }
        case skMidi:
            info.size = ClampSize(static_cast<std::uint64_t>(st.st_size));
            texts = ReadMidiTitles(ReadHead(fd.get(), kMidiHeadSize));
            break;
        case skMp3: {
            info.size = ClampSize(static_cast<std::uint64_t>(st.st_size));
            // Too short for a tag: the size stands and the texts stay empty. The unsigned
            // subtraction below needs this check, or it would wrap to a huge offset.
            if (st.st_size < static_cast<off_t>(kId3v1Size)) break;
            std::uint8_t last[kId3v1Size];
            FileSource source(fd.get());
            std::uint64_t tail = static_cast<std::uint64_t>(st.st_size) - kId3v1Size;
            Id3v1Tag tag;
            if (source.ReadAt(tail, last, kId3v1Size) == kId3v1Size && ReadId3v1(tag, last))
                texts = {tag.Title, tag.Artist};
            break;
        }
        default:
            break;
    }
    return true;
}

// An EZipError at any step ends in false, possibly after info.size was set; ReadSongInfo clears
// it.
bool ReadMember(const TKItem& entry, SongInfo& info, TitleArtist& texts) {
    try {
        ZipArchive archive = ZipArchive::Open(entry.Path);
        std::optional<std::size_t> index = LocateMember(archive, entry.MemberName);
        if (!index) return false;
        std::uint64_t size = archive.Members()[*index].size;
        switch (entry.MemberKind) {
            case skTxk:
                texts = ReadTxkTitles(archive.ReadMember(*index, kTxkHeadSize));
                break;
            case skKar: {
                info.size = ClampSize(size);
                std::vector<std::uint8_t> bytes = archive.ReadMember(*index, kKarScanLimit);
                MemorySource source(bytes);
                texts = ReadKarTitles(source);
                break;
            }
            case skMidi:
                info.size = ClampSize(size);
                texts = ReadMidiTitles(archive.ReadMember(*index, kMidiHeadSize));
                break;
            case skMp3: {
                info.size = ClampSize(size);
                Id3v1Tag tag;
                if (ReadId3v1(tag, archive.ReadMemberTail(*index, kId3v1Size)))
                    texts = {tag.Title, tag.Artist};
                break;
            }
            default:
                break;
        }
    } catch (const EZipError&) {
        return false;
    }
    return true;
}

// Swaps character for character, so a CR LF pair becomes two spaces, and a text of line breaks
// alone becomes spaces, not "-".
void CleanText(std::string& text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.empty()) text.assign(1, '-');
}

}  // namespace

// Builds both spellings and asks the disk. For "song.txt" and "MID" the final "t" is a small
// letter, so "song.mid" is tried before "song.MID"; any other last character, a digit included,
// puts the capitals first. A path under three characters comes back unchanged.
std::string CompanionPath(const std::string& path, const char* upperExtension) {
    if (path.size() < 3) return path;
    const std::size_t stem = path.size() - 3;
    std::string upper(path);
    std::string lower(path);
    for (std::size_t i = 0; i < 3 && upperExtension[i] != '\0'; ++i) {
        char c = upperExtension[i];
        upper[stem + i] = c;
        lower[stem + i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The text file's extension tells which case its companion probably has.
    char last = path.back();
    bool lowerFirst = last >= 'a' && last <= 'z';
    const std::string& first = lowerFirst ? lower : upper;
    const std::string& second = lowerFirst ? upper : lower;
    struct stat st {};
    if (::stat(first.c_str(), &st) == 0) return first;
    if (::stat(second.c_str(), &st) == 0) return second;
    // Neither exists: the preferred spelling is returned all the same, so the caller must check
    // for the file itself, as ReadPlainFile does.
    return first;
}

SongInfo ReadSongInfo(const TKItem& entry) {
    SongInfo info;
    TitleArtist texts;
    std::uint8_t kind = entry.EffectiveKind();
    // Only these kinds carry texts; the others are not even opened.
    bool readable = kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3;
    // Stays true for kinds without texts, which therefore succeed with "-" twice and no size, even
    // if the file is gone.
    bool ok = true;
    if (readable)
        ok = entry.Kind == skArchive ? ReadMember(entry, info, texts)
                                     : ReadPlainFile(entry, info, texts);
    if (!ok) {
        info.size.reset();
        return info;
    }
    info.ok = true;
    info.title = std::move(texts.title);
    info.artist = std::move(texts.artist);
    CleanText(info.title);
    CleanText(info.artist);
    return info;
}

}  // namespace trovela
