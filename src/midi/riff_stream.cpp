/*
 * Gives access to a RIFF file through memory. In Read mode Descend looks chunks up in the loaded
 * bytes and moves the position to their data, which Read or ChunkData then returns. In Create mode
 * CreateChunk and Write fill a buffer, Ascend completes the size of the innermost open chunk, and
 * Close writes the buffer out. Without Close nothing reaches the file.
 */
#include "midi/riff_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/riff_reader.h"

namespace trovela {

TRiffChunkInfo::TRiffChunkInfo(std::string_view name) {
    if (name.empty()) return;
    if (name.size() != 4) throw Exception("RIFF Chunk ID must be four characters long");
    if (name == "RIFF" || name == "LIST") {
        fccType = std::string(name);
    } else {
        ckid = std::string(name);
    }
}

TRiffStream::TRiffStream(const std::string& fileName, Mode mode)
    : fileName_(fileName), mode_(mode) {
    if (mode == Mode::Read) {
        owned_ = ReadWholeFile(fileName);
        // The view points into owned_, so owned_ must not change in Read mode; Write refuses that
        // mode.
        bytes_ = owned_;
    }
}

// The bytes are not copied: the caller must keep them alive as long as the stream is used.
TRiffStream::TRiffStream(std::span<const std::uint8_t> bytes) : mode_(Mode::Read), bytes_(bytes) {}

TRiffStream::~TRiffStream() {
    // A stream being written that was never closed leaves the old file alone.
}

std::size_t TRiffStream::Read(void* buffer, std::size_t count) {
    std::span<const std::uint8_t> source = mode_ == Mode::Read ? bytes_ : std::span(owned_);
    // At or past the end this is 0, so a short count signals the end instead of an exception.
    std::size_t n = pos_ < source.size() ? std::min(count, source.size() - pos_) : 0;
    if (n > 0) std::memcpy(buffer, source.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t TRiffStream::Write(const void* buffer, std::size_t count) {
    if (mode_ != Mode::Create) return 0;
    if (owned_.size() < pos_ + count) owned_.resize(pos_ + count);
    std::memcpy(owned_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

// Positions past the end are accepted: Read then returns 0, and Write fills the gap with zeros.
std::size_t TRiffStream::Seek(std::size_t position) {
    pos_ = position;
    return pos_;
}

TRiffChunkInfo& TRiffStream::Descend(const std::string& name, const TRiffChunkInfo* parent,
                                     Find how) {
    std::span<const std::uint8_t> source = mode_ == Mode::Read ? bytes_ : std::span(owned_);
    std::size_t begin = 0;
    std::size_t end = source.size();
    if (parent != nullptr) {
        // The data of a RIFF or LIST parent begins with its four-byte form type; the child chunks
        // follow it.
        begin = parent->dataOffset + (parent->fccType.empty() ? 0 : 4);
        end = parent->dataOffset + parent->cksize;
    }
    auto info = std::make_unique<TRiffChunkInfo>(name);
    std::optional<RiffChunk> found;
    if (how == Find::Chunk) {
        found = FindRiffChunk(source, begin, end, name);
    } else {
        const char* id = how == Find::Riff ? "RIFF" : "LIST";
        found = FindRiffChunk(source, begin, end, id, name);
        // The match must be the container kind asked for: a LIST with the right form type does not
        // answer a Riff search.
        if (found && std::string_view(found->id, 4) != id) found.reset();
    }
    if (!found) throw Exception("Unable to descend into " + name);
    info->ckid = std::string(found->id, 4);
    info->fccType = how == Find::Chunk ? std::string() : std::string(found->formType, 4);
    info->dataOffset = found->dataOffset;
    info->cksize = found->dataSize;
    pos_ = info->dataOffset + (info->fccType.empty() ? 0 : 4);
    // Each entry has its own allocation, so references returned earlier stay valid when the list
    // grows.
    chunks_.push_back(std::move(info));
    return *chunks_.back();
}

// For a chunk with a form type, dataOffset 20 and cksize 10, this is the 6 bytes from 24 to 29.
// The result views the stream's buffer, so in Create mode a later write can invalidate it.
std::span<const std::uint8_t> TRiffStream::ChunkData(const TRiffChunkInfo& chunk) const {
    std::span<const std::uint8_t> source = mode_ == Mode::Read ? bytes_ : std::span(owned_);
    std::size_t skip = chunk.fccType.empty() ? 0 : 4;
    std::size_t begin = std::min(source.size(), chunk.dataOffset + skip);
    std::size_t end = std::min(source.size(), chunk.dataOffset + chunk.cksize);
    return source.subspan(begin, end > begin ? end - begin : 0);
}

void TRiffStream::CreateChunk(const std::string& id, const std::string& formType) {
    if (id.size() != 4 || (!formType.empty() && formType.size() != 4))
        throw Exception("RIFF Chunk ID must be four characters long");
    pos_ = owned_.size();
    Write(id.data(), 4);
    // Remember where the size goes, then hold its place with zeros until Ascend knows it.
    openChunks_.push_back(pos_);
    const std::uint8_t zero[4] = {};
    Write(zero, 4);
    if (!formType.empty()) Write(formType.data(), 4);
}

void TRiffStream::Ascend() {
    if (openChunks_.empty()) return;
    std::size_t sizeField = openChunks_.back();
    openChunks_.pop_back();
    // The size is taken before padding: 5 data bytes are stored as size 5 plus one zero byte. An
    // enclosing chunk does count that byte, as it measures up to the buffer's end.
    std::size_t size = owned_.size() - (sizeField + 4);
    if (size & 1u) owned_.push_back(0);  // chunks are padded to an even length
    for (int i = 0; i < 4; ++i) owned_[sizeField + i] = static_cast<std::uint8_t>(size >> (8 * i));
    pos_ = owned_.size();
}

// Chunks still open are ended innermost first, so each outer size covers the finished inner
// chunks. Repeated calls do nothing.
void TRiffStream::Close() {
    if (closed_) return;
    closed_ = true;
    if (mode_ != Mode::Create) return;
    while (!openChunks_.empty()) Ascend();
    WriteFileAtomically(fileName_, owned_);
}

}  // namespace trovela
