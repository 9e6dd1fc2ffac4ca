/*
 * Maps ranges with no access rights, then opens them from the front with mprotect; a range is
 * unmapped by the capacity it was reserved with.
 */
#include "platform/reserved_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace trovela {

namespace {
std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}
}  // namespace

void* ReserveAddressSpace(std::size_t capacity) {
    if (capacity == 0) return nullptr;
    void* p =
        ::mmap(nullptr, capacity, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitAddressSpace(void* address, std::size_t size) {
    if (size == 0) return true;
    std::size_t page = PageSize();
    // Protection changes by whole pages: with 4096-byte pages, a size of 5000 becomes 8192.
    std::size_t rounded = (size + page - 1) / page * page;
    return ::mprotect(address, rounded, PROT_READ | PROT_WRITE) == 0;
}

void ReleaseAddressSpace(void* address, std::size_t capacity) {
    if (address != nullptr) ::munmap(address, capacity);
}

}  // namespace trovela
