/*
 * Walks a position through bytes owned by the caller; the read methods all go through Take, which
 * checks the bounds and advances.
 */
#include "midi/memory_reader.h"

#include <cstring>

namespace trovela {

std::span<const std::uint8_t> TMemoryReader::Take(std::size_t count) {
    // Comparing with the remainder avoids the overflow that pos_ + count could have, and throwing
    // first leaves the position unchanged.
    if (count > Remaining()) throw EReadError("Stream read error");
    auto part = bytes_.subspan(pos_, count);
    pos_ += count;
    return part;
}

void TMemoryReader::Read(void* destination, std::size_t count) {
    auto part = Take(count);
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) std::memcpy(destination, part.data(), count);
}

std::uint32_t TMemoryReader::ReadBigEndian32() {
    auto b = Take(4);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint16_t TMemoryReader::ReadBigEndian16() {
    auto b = Take(2);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

}  // namespace trovela
