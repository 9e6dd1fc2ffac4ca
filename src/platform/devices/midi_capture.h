#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trovela {

// One message that reached the capture device, or an open, reset or close of it.
struct TCapturedMessage {
    enum class Kind : std::uint8_t { Open, Short, Long, Reset, Close };
    Kind kind = Kind::Short;
    int device = 0;                   // the device id the opening asked for (-1 for the mapper)
    std::int64_t timeNs = 0;          // CLOCK_MONOTONIC when it arrived
    std::int64_t mark = 0;            // the capture's mark then (a test's step number)
    std::uint32_t message = 0;        // short messages: status | data1 << 8 | data2 << 16
    std::vector<std::uint8_t> bytes;  // long messages: status then payload

    std::uint8_t Status() const { return static_cast<std::uint8_t>(message); }
    std::uint8_t Data1() const { return static_cast<std::uint8_t>(message >> 8); }
    std::uint8_t Data2() const { return static_cast<std::uint8_t>(message >> 16); }
};

// The record behind the capture device: every message with its time, in arrival order, in
// room reserved at construction (messages beyond it are counted as dropped).
//
// Threads: Record and SetMark from any thread (lock-free, no allocation); Messages and
// WriteText from any thread, seeing every message whose Record has returned; Clear only
// while nothing records.
class TMidiCapture {
  public:
    explicit TMidiCapture(std::size_t maxMessages = 1 << 18, std::size_t maxBytes = 1 << 21);

    void Record(TCapturedMessage::Kind kind, int device, std::uint32_t message,
                std::uint8_t status = 0, const std::uint8_t* payload = nullptr,
                std::size_t size = 0);
    void SetMark(std::int64_t mark) { FMark.store(mark, std::memory_order_relaxed); }
    // What the capture device answers as its heard latency (a sound card's output buffer
    // stood in for; 0 by default).
    void SetHeardLatencyUs(std::int32_t us) { FHeardLatencyUs.store(us, std::memory_order_relaxed); }
    std::int32_t HeardLatencyUs() const { return FHeardLatencyUs.load(std::memory_order_relaxed); }
    std::int64_t Mark() const { return FMark.load(std::memory_order_relaxed); }

    std::vector<TCapturedMessage> Messages() const;
    std::size_t Count() const;
    std::uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }
    void Clear();

    // One line per message: time in ns, mark, device, kind, bytes in hex.
    std::string Text() const;

  private:
    struct Slot {
        std::atomic<bool> ready{false};
        TCapturedMessage::Kind kind = TCapturedMessage::Kind::Short;
        int device = 0;
        std::int64_t timeNs = 0;
        std::int64_t mark = 0;
        std::uint32_t message = 0;
        std::uint32_t byteOffset = 0;
        std::uint32_t byteCount = 0;
    };

    std::unique_ptr<Slot[]> FSlots;
    std::size_t FMaxMessages;
    std::unique_ptr<std::uint8_t[]> FBytes;
    std::size_t FMaxBytes;
    std::atomic<std::size_t> FNext{0};
    std::atomic<std::size_t> FNextByte{0};
    std::atomic<std::int64_t> FMark{0};
    std::atomic<std::int32_t> FHeardLatencyUs{0};
    std::atomic<std::uint64_t> FDropped{0};
};

}  // namespace trovela
