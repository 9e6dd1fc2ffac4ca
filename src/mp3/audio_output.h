#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trovela {

// Where the MP3 player's sound goes: interleaved 16-bit stereo at a fixed rate, handed over
// through a ring made when the output opens. The device runs on a thread of its own.
//
// Threads: made and destroyed on the UI thread; everything else on the player's decoding
// thread (one thread at a time). Write never allocates or blocks.
class TAudioOutput {
  public:
    virtual ~TAudioOutput() = default;
    virtual int Rate() const = 0;
    // Copies up to `frames` frames into the ring; gives how many it took (0 when full).
    virtual std::size_t Write(const std::int16_t* samples, std::size_t frames) = 0;
    // Of the frames Write took since the output opened or was last flushed, how many have
    // been heard (the device's own clock, its latency included).
    virtual std::uint64_t PlayedFrames() const = 0;
    // Drops what waits in the ring and the device up to this call; the counts start again
    // from 0. Never waits: the device thread does it when it next runs, and what is written
    // after the call is kept and played.
    virtual void Flush() = 0;
    // Holds the sound where it is (keeping what is buffered) or lets it go on.
    virtual void SetPaused(bool paused) = 0;
    // True once the device failed (then its text); nothing plays after that.
    virtual bool Failed(std::string* error = nullptr) const = 0;
};

// Opens outputs by device name. UI thread.
class TAudioOutputFactory {
  public:
    virtual ~TAudioOutputFactory() = default;
    // The system's default device; null with `error` set when there is none.
    virtual std::unique_ptr<TAudioOutput> Open(std::string* error) = 0;
};

}  // namespace trovela
