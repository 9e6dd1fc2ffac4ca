#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace trovela {

// A float stereo playback stream on the PulseAudio server that pulls its sound from a
// render function, so the one who renders knows how much sound lies between a sample and the
// sink: each time the server asks for more, the stream measures what is already queued ahead
// of the new samples and publishes it.
//
// Threads: Open and Close on one thread (the owner's). The render function runs on
// libpulse's event-loop thread (raised for audio on its first call): it must not allocate or
// wait. HeardLatencyUs from any thread.
class TPulseStream {
  public:
    using RenderFn = void (*)(void* context, float* interleaved, int frames);

    // Samples are asked for in blocks of about this much, and the server keeps about
    // kTargetUs queued: small enough for a short delay, large enough for a busy machine.
    static constexpr int kBlockUs = 5000;
    static constexpr int kTargetUs = 40000;

    // `mirror`, when given, receives every HeardLatencyUs published (and 0 on Close).
    TPulseStream(RenderFn render, void* context, std::atomic<std::int32_t>* mirror = nullptr);
    ~TPulseStream();
    TPulseStream(const TPulseStream&) = delete;
    TPulseStream& operator=(const TPulseStream&) = delete;

    // Connects to the server and starts the stream on `device` (empty or "default": the
    // server's default sink); false with the reason in `why`, everything released.
    bool Open(const std::string& device, int rate, std::string* why);
    void Close();
    bool IsOpen() const { return FStream != nullptr; }

    // Microseconds from a render call until its first sample reaches the sink (what was
    // queued ahead of it, plus half a block for the wait until the next render); 0 before
    // the server has told its timing.
    std::int32_t HeardLatencyUs() const { return FHeardUs.load(std::memory_order_relaxed); }
    // The sink's own latency after that (its device buffer), as the server last reported it.
    std::int32_t SinkLatencyUs() const { return FSinkUs.load(std::memory_order_relaxed); }

  private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    void Measure();

    RenderFn FRender;
    void* FContext;
    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FPaContext = nullptr;
    pa_stream* FStream = nullptr;
    std::atomic<std::int32_t>* FMirror;
    bool FRaised = false;  // event-loop thread only
    std::atomic<std::int32_t> FHeardUs{0};
    std::atomic<std::int32_t> FSinkUs{0};
};

}  // namespace trovela
