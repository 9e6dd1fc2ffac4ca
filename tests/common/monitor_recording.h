// The PulseAudio null sink's monitor recorded through parec, mono 16-bit at 44.1 kHz, each
// sample timed from when its chunk arrived. Start and the destructor on one thread; the
// reading runs on a thread of its own; Count and Onsets may be called meanwhile.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace trovela::test {

// Steady-clock time in nanoseconds, the clock the recording's times are in.
std::int64_t NowNs();

class MonitorRecording {
  public:
    static constexpr int kRate = 44100;
    bool Start();
    ~MonitorRecording();
    std::size_t Count();
    // Times (ns) of the sounds louder than `threshold` that start after at least 100 ms of
    // quiet, from `since` on.
    std::vector<std::int64_t> Onsets(int threshold, std::int64_t since = 0);

  private:
    // A sample's time: the earliest estimate from the chunks that arrived in the second after
    // it (a chunk only arrives late; estimates from far away would take in the drift between
    // the sink's clock and ours, and any chunk the recorder lost).
    std::int64_t TimeOf(std::size_t sample) const;

    pid_t FPid = -1;
    int FFd = -1;
    std::thread FThread;
    std::mutex FLock;
    std::vector<std::int16_t> FSamples;
    struct Chunk {
        std::size_t end;  // samples recorded with it
        std::int64_t arrivedNs;
    };
    std::vector<Chunk> FChunks;
};

}  // namespace trovela::test
