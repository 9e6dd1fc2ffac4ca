#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace trovela {

// Bytes read at offsets: a song file, or the start of a zip member read into memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Copies up to `count` bytes from `offset`; returns how many there were (0 at the end).
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// An open file read with pread through a 4 KiB window, so the readers' small reads (a block,
// a byte after it, the block again) cost one system call for a small song. The descriptor
// stays the caller's.
class FileSource : public ByteSource {
  public:
    explicit FileSource(int fd) : fd_(fd) {}
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

  private:
    static constexpr std::size_t kWindow = 4096;
    int fd_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    bool windowValid_ = false;
    std::uint8_t window_[kWindow];
};

// Title and artist as the file holds them (no character-set conversion, nothing trimmed).
struct TitleArtist {
    std::string title;
    std::string artist;
};

// The bytes a karaoke reader may look at: the title scan stops after 501 steps of at most
// one 512-byte block each, plus the block re-read for the title.
inline constexpr std::size_t kKarScanLimit = 502 * 512 + 1024;
// The bytes the MIDI and text karaoke readers look at.
inline constexpr std::size_t kMidiHeadSize = 512;
inline constexpr std::size_t kTxkHeadSize = 1024;

// A karaoke MIDI file (".kar"): the first "@T" text event gives the title, and the next "@"
// event gives the artist when it is a title event too. The file is searched for a single
// "@" (not "@@") whose preceding byte, the event's length, lies between 1 and 127 and whose
// next byte is "T" or "t". The search gives up after 501 steps (a step runs to the next "@"
// or to the end of a 512-byte block).
TitleArtist ReadKarTitles(ByteSource& source);

// A MIDI file within its first 512 bytes: the first text meta event (types 1 to 15) gives
// the title (at most 200 bytes), the next one the artist (at most 60 bytes); no text reaches
// past the 511th byte.
TitleArtist ReadMidiTitles(std::span<const std::uint8_t> head);

// A text karaoke file: its first line is the title, its second the artist (each at most 510
// bytes; a longer line goes on in the next). The line end is not part of the text.
TitleArtist ReadTxkTitles(std::span<const std::uint8_t> head);

}  // namespace trovela
