#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace trovela {

// A ".cdg" file that cannot be used; the message names the file and gives the reason.
class ECdgError : public Exception {
  public:
    using Exception::Exception;
};

inline constexpr std::size_t kCdgPacketSize = 24;
inline constexpr int kCdgPacketsPerSecond = 300;
// The biggest file accepted: 64 MiB is over two and a half hours of graphics, far more than
// any song, and keeps a mislabelled file from being read whole into memory.
inline constexpr std::uint64_t kCdgMaxFileBytes = 64ull << 20;

// The subcode packets of a ".cdg" file, 24 bytes each, 300 to the second: byte 0 the command
// (graphics when its low six bits are 9), byte 1 the instruction (low six bits), bytes 4 to 19
// the data. The packets are kept as read; CdgDecoder interprets them.
//
// Immutable once made: any number of threads may read one object.
class CdgStream {
  public:
    // Throws ECdgError when the file cannot be read, is bigger than `maxBytes`, holds no
    // whole packet or no graphics packet at all. A last packet cut short (a file copied only
    // in part) is left out and counted in TrailingBytes; the whole ones before it play.
    static CdgStream Load(const std::string& path, std::uint64_t maxBytes = kCdgMaxFileBytes);
    // The same rules for bytes in memory; `name` is the file name used in messages.
    static CdgStream FromBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                               std::uint64_t maxBytes = kCdgMaxFileBytes);

    std::size_t PacketCount() const { return bytes_.size() / kCdgPacketSize; }
    // The packet's 24 bytes; `index` < PacketCount().
    std::span<const std::uint8_t, kCdgPacketSize> Packet(std::size_t index) const {
        return std::span<const std::uint8_t, kCdgPacketSize>(bytes_.data() + index * kCdgPacketSize,
                                                             kCdgPacketSize);
    }
    // The bytes after the last whole packet, left out when the file was read.
    std::size_t TrailingBytes() const { return trailing_; }
    // The time the last packet starts plus one packet's length, in milliseconds.
    std::int64_t DurationMs() const;

  private:
    static CdgStream Build(std::vector<std::uint8_t>&& bytes, const std::string& name,
                           std::uint64_t maxBytes);
    CdgStream(std::vector<std::uint8_t> bytes, std::size_t trailing)
        : bytes_(std::move(bytes)), trailing_(trailing) {}

    std::vector<std::uint8_t> bytes_;
    std::size_t trailing_ = 0;
};

// The number of packets that have started at `ms` (packet n starts at n / 300 s): the
// packets a screen shown at that time has applied. Negative times give 0.
std::size_t CdgPacketsAt(std::int64_t ms);

}  // namespace trovela
