#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace trovela {

// A small value message between threads: who receives it, its number and two parameters.
struct TQueuedMessage {
    std::uint32_t target = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// A bounded queue of value messages from any number of threads to one consumer thread,
// lock-free and allocation-free after construction (cells with sequence numbers), with an
// eventfd that becomes readable when messages wait, so the consumer can sleep in poll()
// or a socket notifier. Messages come out in the order their Push calls completed.
//
// Threads: Push from any thread (the sequencer's timer thread included); TakeWake and Pop
// from the consumer thread only.
class TMessageQueue {
  public:
    // `capacity` is rounded up to a power of two.
    explicit TMessageQueue(std::size_t capacity = 16384);
    ~TMessageQueue();
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    // False when the queue is full: the message is dropped and counted.
    bool Push(const TQueuedMessage& message);
    bool Pop(TQueuedMessage& message);

    // The descriptor to watch for reading; -1 when the system gave none (then poll Pop).
    int WakeFd() const { return FWakeFd; }
    // Consumer: clears the wake-up before draining, so a Push after the drain wakes again.
    void TakeWake();
    std::uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }

  private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        TQueuedMessage value;
    };

    std::unique_ptr<Cell[]> FCells;
    std::size_t FMask;
    alignas(64) std::atomic<std::size_t> FEnqueue{0};
    alignas(64) std::atomic<std::size_t> FDequeue{0};
    alignas(64) std::atomic<bool> FWakePending{false};
    std::atomic<std::uint64_t> FDropped{0};
    int FWakeFd = -1;
};

}  // namespace trovela
