#pragma once

#include <cstddef>

namespace trovela {

// Address space reserved without backing memory, committed front to back.
// Committed pages read as zero until written; the region never moves, so the sequencer's
// timer thread may read committed records while the UI thread commits more.
// Threads: reserve, commit and release on the UI thread.
void* ReserveAddressSpace(std::size_t capacity);
// Makes the first `size` bytes of a reserved region readable and writable (rounded up to
// whole pages). Returns false when the system refuses.
bool CommitAddressSpace(void* address, std::size_t size);
void ReleaseAddressSpace(void* address, std::size_t capacity);

}  // namespace trovela
