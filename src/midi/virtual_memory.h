#pragma once

#include <cstddef>

namespace trovela {

// The storage of one track's event array: a reserved address range committed from the
// front, so the records never move and references to them stay valid while it grows.
// UI thread only (the sequencer's timer thread reads committed memory, never resizes).
class TVirtualMemory {
  public:
    explicit TVirtualMemory(std::size_t capacity, std::size_t initialSize = 0);
    ~TVirtualMemory();
    TVirtualMemory(const TVirtualMemory&) = delete;
    TVirtualMemory& operator=(const TVirtualMemory&) = delete;

    // Commits up to `size` bytes; a size beyond the capacity throws EVirtualMemory
    // "Size exceeds capacity" and changes nothing. Shrinking only lowers the count.
    void SetSize(std::size_t size);

    void* Address() const { return FAddress; }
    std::size_t Size() const { return FSize; }
    std::size_t Capacity() const { return FCapacity; }

  private:
    void* FAddress = nullptr;
    std::size_t FSize = 0;           // committed bytes as the caller asked for them
    std::size_t FCapacity = 0;       // reserved bytes
    std::size_t FCommittedHigh = 0;  // highest size ever committed (pages stay committed)
};

}  // namespace trovela
