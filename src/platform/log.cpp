/*
 * Hands each line to the installed handler, or writes it to standard error when there is none.
 * LogOnce hashes the text, looks the hash up in a fixed table shared by all threads, and calls
 * LogLine only when the hash is new. The table slots and the handler are atomics, so logging takes
 * no lock.
 */
#include "platform/log.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace trovela {

namespace {

std::atomic<LogHandler> gHandler{nullptr};
std::atomic<void*> gContext{nullptr};

constexpr std::size_t kSeenSlots = 4096;
// FNV-1a hashes of the lines LogOnce wrote; 0 marks a free slot.
std::array<std::atomic<std::uint64_t>, kSeenSlots> gSeen{};

std::uint64_t HashOf(const char* text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char* p = text; *p != '\0'; ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 0x100000001B3ull;
    }
    // A text whose hash is 0 is stored as 1, since 0 would read as a free slot.
    return h == 0 ? 1 : h;
}

void WriteToStandardError(const char* line) {
    char buffer[1024];
    std::size_t n = std::strlen(line);
    // One byte is kept for the line end, so a longer line is cut to 1023 bytes.
    if (n > sizeof buffer - 1) n = sizeof buffer - 1;
    std::memcpy(buffer, line, n);
    buffer[n++] = '\n';
    std::size_t done = 0;
    while (done < n) {
        // write() may take only part of the buffer, so the loop goes on from there; an error drops
        // the rest.
        const ssize_t w = ::write(STDERR_FILENO, buffer + done, n - done);
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace

void SetLogHandler(LogHandler handler, void* context) {
    // The context goes first, so a thread that loads the new handler finds its context already
    // stored.
    gContext.store(context);
    gHandler.store(handler);
}

void LogLine(const char* line) {
    const LogHandler handler = gHandler.load();
    if (handler != nullptr)
        handler(line, gContext.load());
    else
        WriteToStandardError(line);
}

bool LogOnce(const char* line) {
    const std::uint64_t hash = HashOf(line);
    std::size_t slot = hash % kSeenSlots;
    for (std::size_t probe = 0; probe < kSeenSlots; ++probe, slot = (slot + 1) % kSeenSlots) {
        std::uint64_t seen = gSeen[slot].load(std::memory_order_relaxed);
        if (seen == hash) return false;
        if (seen == 0) {
            if (gSeen[slot].compare_exchange_strong(seen, hash)) {
                LogLine(line);
                return true;
            }
            if (seen == hash) return false;  // another thread logged the same text just now
        }
    }
    LogLine(line);
    return true;
}

void ForgetLoggedLines() {
    for (auto& slot : gSeen) slot.store(0);
}

}  // namespace trovela
