#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace trovela {

// A fixed-size first-in first-out queue between exactly one producing and one consuming
// thread, with neither allocation nor lock: the audio render may take from it while the
// sequencer's timer thread adds to it.
//
// Threads: TryPush on the producer's thread only; Front and Pop on the consumer's only.
template <typename T, std::size_t Capacity>
class TSpscQueue {
    static_assert(Capacity >= 1);

  public:
    // False when the queue is full (nothing stored).
    bool TryPush(const T& value) {
        const std::size_t tail = FTail.load(std::memory_order_relaxed);
        const std::size_t next = Next(tail);
        if (next == FHead.load(std::memory_order_acquire)) return false;
        FSlots[tail] = value;
        FTail.store(next, std::memory_order_release);
        return true;
    }

    // The oldest entry, or null when the queue is empty.
    const T* Front() const {
        const std::size_t head = FHead.load(std::memory_order_relaxed);
        if (head == FTail.load(std::memory_order_acquire)) return nullptr;
        return &FSlots[head];
    }

    // Drops the oldest entry; only after Front gave one.
    void Pop() {
        FHead.store(Next(FHead.load(std::memory_order_relaxed)), std::memory_order_release);
    }

    static constexpr std::size_t capacity() { return Capacity; }

  private:
    static constexpr std::size_t Next(std::size_t i) { return i + 1 == Capacity + 1 ? 0 : i + 1; }

    // One slot more than the capacity, so that full and empty differ.
    std::array<T, Capacity + 1> FSlots{};
    alignas(64) std::atomic<std::size_t> FHead{0};
    alignas(64) std::atomic<std::size_t> FTail{0};
};

}  // namespace trovela
