/*
 * Keeps a growing array at one fixed address by reserving its whole capacity up front and
 * committing pages from the front as SetSize asks.
 */
#include "midi/virtual_memory.h"

#include "midi/midi_errors.h"
#include "platform/reserved_memory.h"

namespace trovela {

TVirtualMemory::TVirtualMemory(std::size_t capacity, std::size_t initialSize)
    : FCapacity(capacity) {
    FAddress = ReserveAddressSpace(capacity);
    if (FAddress == nullptr && capacity > 0) throw EVirtualMemory("Unable to reserve memory");
    if (initialSize > 0) SetSize(initialSize);
}

TVirtualMemory::~TVirtualMemory() {
    ReleaseAddressSpace(FAddress, FCapacity);
}

void TVirtualMemory::SetSize(std::size_t size) {
    if (size > FCapacity) throw EVirtualMemory("Size exceeds capacity");
    // Regrowing under the high mark needs no commit: after 8192 then 4096, asking for 6000 only
    // changes FSize.
    if (size > FCommittedHigh) {
        if (!CommitAddressSpace(FAddress, size)) throw EVirtualMemory("Unable to commit memory");
        FCommittedHigh = size;
    }
    FSize = size;
}

}  // namespace trovela
