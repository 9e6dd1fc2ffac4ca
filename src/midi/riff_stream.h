#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// What a descent into a chunk fills in: "RIFF" and "LIST" names are kept as the form type,
// any other four-character name as the chunk id.
class TRiffChunkInfo {
  public:
    // Throws Exception "RIFF Chunk ID must be four characters long" for any other length.
    explicit TRiffChunkInfo(std::string_view name = {});

    std::string ckid;            // chunk id ("RIFF", "LIST" or the searched id)
    std::string fccType;         // form type of a RIFF or LIST chunk
    std::size_t dataOffset = 0;  // where the chunk's data starts in the file
    std::size_t cksize = 0;      // bytes of data present
};

// A read/write/seek stream over a RIFF file with descent into chunks.
// Reading loads the file once; writing collects the bytes and replaces the file
// atomically when the stream is closed.
class TRiffStream {
  public:
    enum class Mode { Read, Create };

    // Read: throws EFOpenError "Unable to open <name>". Create: nothing is written until
    // Close, which throws EFCreateError "Unable to create <name>" when it cannot.
    TRiffStream(const std::string& fileName, Mode mode);
    // A read stream over bytes already in memory (fuzzing, tests).
    explicit TRiffStream(std::span<const std::uint8_t> bytes);
    ~TRiffStream();
    TRiffStream(const TRiffStream&) = delete;
    TRiffStream& operator=(const TRiffStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count);
    std::size_t Write(const void* buffer, std::size_t count);
    std::size_t Seek(std::size_t position);
    std::size_t Position() const { return pos_; }

    // Finds a chunk by id (Find::Chunk) or a RIFF or LIST chunk by form type inside the
    // parent chunk, or among the top-level chunks, and moves to its data. The found chunk
    // is kept in the stream's chunk list. Throws Exception "Unable to descend into <name>".
    enum class Find { Chunk, Riff, List };
    TRiffChunkInfo& Descend(const std::string& name, const TRiffChunkInfo* parent = nullptr,
                            Find how = Find::Chunk);
    // The bytes of a chunk's data, clipped to the file.
    std::span<const std::uint8_t> ChunkData(const TRiffChunkInfo& chunk) const;

    // Create mode: starts a chunk (and its form type for "RIFF"/"LIST") at the end,
    // Ascend writes its size once its data is written.
    void CreateChunk(const std::string& id, const std::string& formType = {});
    void Ascend();
    void Close();

  private:
    std::string fileName_;
    Mode mode_;
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::vector<std::unique_ptr<TRiffChunkInfo>> chunks_;
    std::vector<std::size_t> openChunks_;  // offsets of the size fields of created chunks
    bool closed_ = false;
};

}  // namespace trovela
