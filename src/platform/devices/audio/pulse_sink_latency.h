#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace trovela {

// The latency of a sink of the sound server (its default sink unless named) (its own device buffer), asked of the
// server every 200 ms on an event loop of its own. A playback clock that counts only what
// has left the sink's device buffer (Qt's QAudioSink does) is that much behind the sink's
// monitor; adding it back gives the time the sink takes the sound.
//
// Threads: Start and Stop on one thread; LatencyUs from any (a plain atomic read).
class TPulseSinkLatency {
  public:
    static constexpr int kAskEveryMs = 200;

    TPulseSinkLatency() = default;
    ~TPulseSinkLatency();
    TPulseSinkLatency(const TPulseSinkLatency&) = delete;
    TPulseSinkLatency& operator=(const TPulseSinkLatency&) = delete;

    // False when no server answers (the latency then stays 0). `sink` empty: the default.
    bool Start(const std::string& sink = {});
    void Stop();
    std::int32_t LatencyUs() const { return FLatencyUs.load(std::memory_order_relaxed); }

  private:
    static void OnContextState(pa_context* context, void* self);
    void Ask();

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    std::string FSink;
    std::atomic<std::int32_t> FLatencyUs{0};
};

}  // namespace trovela
