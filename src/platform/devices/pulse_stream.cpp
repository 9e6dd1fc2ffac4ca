/*
 * Plays sound through PulseAudio's threaded main loop, pulling samples from a render function.
 * Open connects a context and then a stream, sleeping on the loop until the state callbacks wake
 * it. From then on the server's requests arrive in OnWrite on the loop's thread, which measures
 * the queue, publishes the delay and renders into the server's buffer. The loop's lock guards the
 * context and stream, and Close undoes everything in reverse order.
 */
#include "platform/devices/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/thread_priority.h"

namespace trovela {

namespace {
constexpr int kChannels = 2;
// Two 4-byte floats, so 8 bytes per frame.
constexpr std::size_t kFrameBytes = sizeof(float) * kChannels;
}  // namespace

TPulseStream::TPulseStream(RenderFn render, void* context, std::atomic<std::int32_t>* mirror)
    : FRender(render), FContext(context), FMirror(mirror) {}

TPulseStream::~TPulseStream() {
    Close();
}

void TPulseStream::OnContextState(pa_context*, void* self) {
    // Wakes the wait in Open, which then reads the new state itself.
    pa_threaded_mainloop_signal(static_cast<TPulseStream*>(self)->FLoop, 0);
}

void TPulseStream::OnStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<TPulseStream*>(self)->FLoop, 0);
}

bool TPulseStream::Open(const std::string& device, int rate, std::string* why) {
    Close();
    // Expects the loop's lock to be held. The error text is read before Close releases the
    // context, and the lock is dropped before Close because stopping the loop joins its thread,
    // which could not finish while this thread held the lock.
    auto fail = [this, why](const char* step) {
        if (why != nullptr) {
            *why = std::string("pulseaudio: ") + step;
            if (FPaContext != nullptr) *why += std::string(": ") + pa_strerror(pa_context_errno(FPaContext));
        }
        if (FLoop != nullptr) pa_threaded_mainloop_unlock(FLoop);
        Close();
        return false;
    };
    FLoop = pa_threaded_mainloop_new();
    // Does not go through fail, as there is no lock to release yet.
    if (FLoop == nullptr) {
        if (why != nullptr) *why = "pulseaudio: no event loop";
        return false;
    }
    pa_threaded_mainloop_lock(FLoop);
    FPaContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "Trovela");
    if (FPaContext == nullptr) return fail("no context");
    pa_context_set_state_callback(FPaContext, &TPulseStream::OnContextState, this);
    // With this flag the library does not start a server by itself; if none is running, the
    // opening fails.
    if (pa_context_connect(FPaContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail("cannot connect");
    if (pa_threaded_mainloop_start(FLoop) < 0) return fail("cannot start its event loop");
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(FPaContext);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return fail("cannot connect");
        // Waiting releases the lock so the loop's thread can run, and takes it back before
        // returning. Since the state is read under the lock, no change can slip in between the
        // test and the wait.
        pa_threaded_mainloop_wait(FLoop);
    }
    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_FLOAT32LE;
    sample.rate = static_cast<std::uint32_t>(rate);
    sample.channels = kChannels;
    FStream = pa_stream_new(FPaContext, "Trovela Synth", &sample, nullptr);
    if (FStream == nullptr) return fail("cannot make a stream");
    pa_stream_set_state_callback(FStream, &TPulseStream::OnStreamState, this);
    // Set before connecting so that the first request is not missed. The render function can be
    // called before Open returns, so its context must be ready by then.
    pa_stream_set_write_callback(FStream, &TPulseStream::OnWrite, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // At 48000 Hz the 40 ms target is 1920 frames or 15360 bytes, and the 5 ms block below is 240
    // frames or 1920 bytes. Fields set to -1 are left to the server.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetUs, &sample));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kBlockUs, &sample));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The two timing flags keep the latency figures current between server reports, which Measure
    // relies on at each request.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    const char* sink = device.empty() || device == "default" ? nullptr : device.c_str();
    if (pa_stream_connect_playback(FStream, sink, &attr, flags, nullptr, nullptr) < 0)
        return fail("cannot open the stream");
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(FStream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) return fail("cannot open the stream");
        pa_threaded_mainloop_wait(FLoop);
    }
    pa_threaded_mainloop_unlock(FLoop);
    return true;
}

// Must not run on the loop's own thread, since stopping the loop waits for that thread to end.
// Calling it again is harmless because FLoop is null by then.
void TPulseStream::Close() {
    if (FLoop == nullptr) return;
    pa_threaded_mainloop_lock(FLoop);
    if (FStream != nullptr) {
        // The callbacks are removed under the lock, so none can start with this object while the
        // stream is taken down.
        pa_stream_set_write_callback(FStream, nullptr, nullptr);
        pa_stream_set_state_callback(FStream, nullptr, nullptr);
        pa_stream_disconnect(FStream);
        pa_stream_unref(FStream);
        FStream = nullptr;
    }
    if (FPaContext != nullptr) {
        pa_context_set_state_callback(FPaContext, nullptr, nullptr);
        pa_context_disconnect(FPaContext);
        pa_context_unref(FPaContext);
        FPaContext = nullptr;
    }
    pa_threaded_mainloop_unlock(FLoop);
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
    // Zeroed after the loop's thread has ended, or a last Measure could overwrite the zeros.
    FHeardUs.store(0, std::memory_order_relaxed);
    FSinkUs.store(0, std::memory_order_relaxed);
    if (FMirror != nullptr) FMirror->store(0, std::memory_order_relaxed);
}

void TPulseStream::Measure() {
    // The stream's latency is what it has queued plus the sink's own; the sink's share is
    // taken off, since a sample reaches the sink (and its monitor) when it leaves the queue.
    pa_usec_t latency = 0;
    int negative = 0;
    // Fails until the first timing report arrives; the published values then stay as they were.
    if (pa_stream_get_latency(FStream, &latency, &negative) != 0) return;
    const pa_timing_info* timing = pa_stream_get_timing_info(FStream);
    const pa_usec_t sink = timing != nullptr ? timing->sink_usec : 0;
    // The values are unsigned, so a latency below the sink's share would wrap to a huge number; it
    // counts as an empty queue instead.
    const pa_usec_t queued = negative != 0 || latency < sink ? 0 : latency - sink;
    FSinkUs.store(static_cast<std::int32_t>(std::min<pa_usec_t>(sink, 10'000'000)),
                  std::memory_order_relaxed);
    // With a latency of 45000 and a sink share of 15000, 30000 is queued and 32500 is published.
    // The cap of ten seconds keeps the value within 32 bits.
    const auto heard =
        static_cast<std::int32_t>(std::min<pa_usec_t>(queued, 10'000'000) + kBlockUs / 2);
    FHeardUs.store(heard, std::memory_order_relaxed);
    if (FMirror != nullptr) FMirror->store(heard, std::memory_order_relaxed);
}

void TPulseStream::OnWrite(pa_stream* stream, std::size_t bytes, void* context) {
    auto* self = static_cast<TPulseStream*>(context);
    if (!self->FRaised) {
        self->FRaised = true;
        RaiseThisThreadForAudio();
    }
    // Comes before rendering, so the render function can already read the delay that applies to
    // the samples it is about to make.
    self->Measure();
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        // The server may offer less room than asked for, hence the loop. A request of 3840 bytes
        // answered with 2048 renders 256 frames, then asks again for the remaining 1792.
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
        const std::size_t frames = std::min(size, bytes) / kFrameBytes;
        if (frames == 0) {
            // A buffer obtained from begin_write has to be either written or cancelled.
            pa_stream_cancel_write(stream);
            return;
        }
        self->FRender(self->FContext, static_cast<float*>(data), static_cast<int>(frames));
        if (pa_stream_write(stream, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * kFrameBytes;
    }
}

}  // namespace trovela
