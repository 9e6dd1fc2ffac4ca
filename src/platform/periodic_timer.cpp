#include "platform/periodic_timer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

namespace trovela {

namespace {
constexpr std::int64_t kNsPerSecond = 1000000000;
// Beyond this lateness the schedule restarts rather than firing a burst of calls.
constexpr std::int64_t kMaxCatchUpNs = 100 * 1000000;

timespec ToTimespec(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}
}  // namespace

std::int64_t TRealtimeTimer::NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

TRealtimeTimer::~TRealtimeTimer() {
    FQuit.store(true);
    FArmed.store(false);
    FGeneration.fetch_add(1);
    FGeneration.notify_all();
    if (FThread.joinable()) FThread.join();
}

bool TRealtimeTimer::Start(int periodMs, Callback callback, void* context) {
    if (periodMs <= 0 || callback == nullptr) return false;
    if (FArmed.load()) return true;
    // A timer stopped from inside its own call may still be finishing that call.
    if (std::this_thread::get_id() != FThread.get_id()) {
        while (FInCallback.load()) FInCallback.wait(true);
    }
    FCallback = callback;
    FContext = context;
    FPeriodNs = static_cast<std::int64_t>(periodMs) * 1000000;
    FFirstDeadline.store(NowNs() + FPeriodNs);
    if (!FThread.joinable()) {
        try {
            FThread = std::thread([this] { Run(); });
        } catch (...) {
            return false;
        }
    }
    // Armed before the generation moves on: the thread, waiting on the generation, finds
    // the timer armed whenever it sees the new one.
    FArmed.store(true);
    FGeneration.fetch_add(1);
    FGeneration.notify_all();
    return true;
}

void TRealtimeTimer::Stop() {
    FArmed.store(false);
    if (std::this_thread::get_id() == FThread.get_id()) return;
    // The thread marks a call before it checks FArmed, so once FArmed is false here and no
    // call is marked, no call can start.
    while (FInCallback.load()) FInCallback.wait(true);
}

void TRealtimeTimer::Run() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    FRealtime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0);

    for (;;) {
        std::uint64_t generation = FGeneration.load();
        if (FQuit.load()) break;
        if (!FArmed.load()) {
            FGeneration.wait(generation);
            continue;
        }
        std::int64_t deadline = FFirstDeadline.load();
        const std::int64_t period = FPeriodNs;
        while (FArmed.load() && FGeneration.load() == generation) {
            timespec ts = ToTimespec(deadline);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
            FInCallback.store(true);
            if (FArmed.load() && FGeneration.load() == generation) FCallback(FContext);
            FInCallback.store(false);
            FInCallback.notify_all();
            deadline += period;
            std::int64_t now = NowNs();
            if (now - deadline > kMaxCatchUpNs) deadline = now + period;
        }
    }
}

bool TManualTimer::Start(int periodMs, Callback callback, void* context) {
    if (periodMs <= 0 || callback == nullptr) return false;
    if (FRunning) return true;
    FCallback = callback;
    FContext = context;
    FPeriodMs = periodMs;
    FRunning = true;
    return true;
}

bool TManualTimer::Step() {
    if (!FRunning) return false;
    ++FSteps;
    FCallback(FContext);
    return true;
}

}  // namespace trovela
