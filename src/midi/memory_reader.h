#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/exception.h"

namespace trovela {

// A read stream over bytes in memory. Reading past the end throws EReadError
// "Stream read error" and reads nothing.
class TMemoryReader {
  public:
    explicit TMemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void Read(void* destination, std::size_t count);
    // Hands out the next `count` bytes in place.
    std::span<const std::uint8_t> Take(std::size_t count);
    std::uint32_t ReadBigEndian32();
    std::uint16_t ReadBigEndian16();
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace trovela
