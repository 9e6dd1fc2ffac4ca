/*
 * Walks RIFF chunk headers at one level, stepping over each body, and returns the first match as
 * offsets into the caller's bytes. A list's contents are reached only by another call whose range
 * starts inside it.
 */
#include "platform/riff_reader.h"

#include <algorithm>
#include <cstring>

namespace trovela {

std::optional<RiffChunk> FindRiffChunk(std::span<const std::uint8_t> bytes, std::size_t begin,
                                       std::size_t end, std::string_view id,
                                       std::string_view formType) {
    end = std::min(end, bytes.size());
    std::size_t pos = begin;
    // Testing pos <= end first keeps the unsigned subtraction from wrapping when begin lies past
    // the end.
    while (pos <= end && end - pos >= 8) {
        RiffChunk chunk{};
        std::memcpy(chunk.id, bytes.data() + pos, 4);
        std::uint32_t size = static_cast<std::uint32_t>(bytes[pos + 4]) |
                             static_cast<std::uint32_t>(bytes[pos + 5]) << 8 |
                             static_cast<std::uint32_t>(bytes[pos + 6]) << 16 |
                             static_cast<std::uint32_t>(bytes[pos + 7]) << 24;
        std::size_t data = pos + 8;
        std::size_t available = end - data;
        chunk.dataOffset = data;
        chunk.dataSize = std::min<std::size_t>(size, available);
        std::string_view chunkId(chunk.id, 4);
        bool isList = chunkId == "RIFF" || chunkId == "LIST";
        if (isList && chunk.dataSize >= 4) std::memcpy(chunk.formType, bytes.data() + data, 4);
        bool match = formType.empty() ? chunkId == id
                                      : isList && chunk.dataSize >= 4 &&
                                            std::string_view(chunk.formType, 4) == formType;
        if (match) return chunk;
        // The step uses the declared size, not the clipped one: size 5 pads to 6, putting the next
        // header 14 bytes after this one.
        std::size_t padded = static_cast<std::size_t>(size) + (size & 1u);
        if (padded >= available) break;
        pos = data + padded;
    }
    return std::nullopt;
}

}  // namespace trovela
