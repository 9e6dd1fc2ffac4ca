#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trovela {

// One chunk of a RIFF file: its four-character id, the form type for "RIFF" and "LIST"
// chunks, and where its data lies in the file (size clipped to the bytes really present).
struct RiffChunk {
    char id[4];
    char formType[4];
    std::size_t dataOffset;
    std::size_t dataSize;
};

// Looks for a chunk among the chunks laid end to end in bytes[begin, end). When `formType`
// is not empty only "RIFF" and "LIST" chunks of that form type match, whatever `id` says.
// Chunks are padded to even lengths as RIFF requires. Never reads outside the span.
std::optional<RiffChunk> FindRiffChunk(std::span<const std::uint8_t> bytes, std::size_t begin,
                                       std::size_t end, std::string_view id,
                                       std::string_view formType = {});

}  // namespace trovela
