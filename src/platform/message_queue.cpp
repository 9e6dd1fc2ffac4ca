/*
 * Passes messages through a ring of cells whose sequence numbers say whose turn each cell is. Push
 * claims a position by advancing FEnqueue, fills the cell and then publishes it; Pop takes cells
 * in position order and frees them for the next lap. FWakePending limits the eventfd to one write
 * until the consumer calls TakeWake, which has to come before it drains with Pop.
 */
#include "platform/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <bit>

namespace trovela {

TMessageQueue::TMessageQueue(std::size_t capacity) {
    // With a single cell, "filled" and "free for the next lap" would be the same sequence number,
    // hence at least two.
    std::size_t size = std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity);
    FCells = std::make_unique<Cell[]>(size);
    for (std::size_t i = 0; i < size; ++i) FCells[i].sequence.store(i, std::memory_order_relaxed);
    FMask = size - 1;
    FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TMessageQueue::~TMessageQueue() {
    if (FWakeFd >= 0) close(FWakeFd);
}

bool TMessageQueue::Push(const TQueuedMessage& message) {
    std::size_t pos = FEnqueue.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
        cell = &FCells[pos & FMask];
        std::size_t seq = cell->sequence.load(std::memory_order_acquire);
        // Zero means the cell is free for this position, negative that it still holds an unread
        // message (full), positive that another producer took the position. With two cells,
        // position 2 finds sequence 1 in cell 0 until that message is popped, giving -1.
        auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
        if (diff == 0) {
            if (FEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (diff < 0) {
            FDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            pos = FEnqueue.load(std::memory_order_relaxed);
        }
    }
    cell->value = message;
    cell->sequence.store(pos + 1, std::memory_order_release);
    if (!FWakePending.exchange(true) && FWakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof one);
    }
    return true;
}

bool TMessageQueue::Pop(TQueuedMessage& message) {
    std::size_t pos = FDequeue.load(std::memory_order_relaxed);
    Cell* cell = &FCells[pos & FMask];
    std::size_t seq = cell->sequence.load(std::memory_order_acquire);
    if (static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1) < 0) return false;
    message = cell->value;
    FDequeue.store(pos + 1, std::memory_order_relaxed);
    // Frees the cell for the position one lap on: with two cells, popping position 0 stores 2.
    cell->sequence.store(pos + FMask + 1, std::memory_order_release);
    return true;
}

void TMessageQueue::TakeWake() {
    if (FWakeFd >= 0) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t got = read(FWakeFd, &count, sizeof count);
    }
    FWakePending.store(false);
}

}  // namespace trovela
