/*
 * Keeps a recent latency figure for one PulseAudio sink, refreshed on libpulse's own thread. Start
 * connects and waits until the context is ready or has failed, then makes the first request. Each
 * finished answer arms a one-shot timer that calls Ask again, so requests never overlap. Stop ends
 * the cycle and sets the figure back to 0; readers share nothing but the atomic.
 */
#include "platform/devices/audio/pulse_sink_latency.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace trovela {

TPulseSinkLatency::~TPulseSinkLatency() {
    Stop();
}

void TPulseSinkLatency::OnContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<TPulseSinkLatency*>(self)->FLoop, 0);
}

bool TPulseSinkLatency::Start(const std::string& sink) {
    Stop();
    FSink = sink.empty() ? "@DEFAULT_SINK@" : sink;
    FLoop = pa_threaded_mainloop_new();
    if (FLoop == nullptr) return false;
    // Held before the loop's thread starts, so a state change cannot slip in between Start's check
    // and its wait.
    pa_threaded_mainloop_lock(FLoop);
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), "Trovela sink latency");
    bool ready = FContext != nullptr;
    if (ready) {
        pa_context_set_state_callback(FContext, &TPulseSinkLatency::OnContextState, this);
        ready = pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                pa_threaded_mainloop_start(FLoop) >= 0;
    }
    while (ready) {
        const pa_context_state_t state = pa_context_get_state(FContext);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(FLoop);
    }
    if (ready) Ask();
    pa_threaded_mainloop_unlock(FLoop);
    // Must follow the unlock, since Stop joins the loop's thread; it also cleans up a half-made
    // connection.
    if (!ready) Stop();
    return ready;
}

void TPulseSinkLatency::Stop() {
    if (FLoop == nullptr) return;
    pa_threaded_mainloop_lock(FLoop);
    if (FContext != nullptr) {
        // Disconnecting changes the state too, so the callback is removed first.
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        FContext = nullptr;
    }
    pa_threaded_mainloop_unlock(FLoop);
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
    // Cleared only once the thread has ended, so a late answer cannot overwrite the 0.
    FLatencyUs.store(0, std::memory_order_relaxed);
}

// On the event loop (or under its lock): asks for the default sink's state, and when the
// answer comes, asks again a little later.
void TPulseSinkLatency::Ask() {
    pa_operation* op = pa_context_get_sink_info_by_name(
        FContext, FSink.c_str(),
        [](pa_context* context, const pa_sink_info* info, int eol, void* data) {
            auto* self = static_cast<TPulseSinkLatency*>(data);
            // The sink's data comes with eol 0, and a further call with another eol ends the
            // answer. After a failure the last figure stays.
            if (eol == 0 && info != nullptr) {
                self->FLatencyUs.store(
                    static_cast<std::int32_t>(std::min<pa_usec_t>(info->latency, 10'000'000)),
                    std::memory_order_relaxed);
                return;
            }
            // The answer is complete (or failed): ask again after a while.
            pa_context_rttime_new(
                context, pa_rtclock_now() + TPulseSinkLatency::kAskEveryMs * PA_USEC_PER_MSEC,
                [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* d) {
                    api->time_free(event);
                    static_cast<TPulseSinkLatency*>(d)->Ask();
                },
                self);
        },
        this);
    // Drops only our reference; the request itself carries on.
    if (op != nullptr) pa_operation_unref(op);
}

}  // namespace trovela
