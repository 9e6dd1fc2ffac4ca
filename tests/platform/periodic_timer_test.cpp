/*
 * Checks two timers that share the same Start and Stop: one is advanced by hand through Step, the
 * other calls back from its own thread. Both are given Tick, which records times, counts and
 * overlaps in a Counter and can sleep or stop the timer from within the call. The test thread
 * follows progress through the atomic counters and reads the plain vector of times after Stop,
 * when no call is running.
 */
#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace trovela {
namespace {

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::vector<std::int64_t> times;  // written by the timer thread only
    int sleepMs = 0;
    TPeriodicTimer* stopFromInsideAt = nullptr;
    int stopAfter = 0;
};

void Tick(void* context) {
    auto* c = static_cast<Counter*>(context);
    // exchange returns the former flag, so finding it already true means a second call began
    // before the first had left.
    if (c->inside.exchange(true)) ++c->overlaps;
    c->times.push_back(TRealtimeTimer::NowNs());
    int n = ++c->calls;
    if (c->sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c->sleepMs));
    if (c->stopFromInsideAt != nullptr && n == c->stopAfter) c->stopFromInsideAt->Stop();
    c->inside = false;
}

// Gives up after 10 seconds, so a timer that makes no calls leads to failed checks rather than a
// test that hangs.
void WaitFor(const std::atomic<int>& calls, int n) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ManualTimerTest, StepsCallOnlyWhileStarted) {
    TManualTimer timer;
    Counter c;
    EXPECT_FALSE(timer.Step());
    ASSERT_TRUE(timer.Start(4, &Tick, &c));
    EXPECT_TRUE(timer.Running());
    EXPECT_EQ(timer.PeriodMs(), 4);
    timer.Step();
    timer.Step();
    timer.Stop();
    EXPECT_FALSE(timer.Step());
    EXPECT_EQ(c.calls.load(), 2);
    EXPECT_EQ(timer.Steps(), 2);
    EXPECT_FALSE(timer.Start(0, &Tick, &c));  // no period, no timer
}

TEST(RealtimeTimerTest, CallsKeepToAbsoluteDeadlines) {
    TRealtimeTimer timer;
    Counter c;
    c.times.reserve(200);
    ASSERT_TRUE(timer.Start(4, &Tick, &c));
    WaitFor(c.calls, 100);
    timer.Stop();
    ASSERT_GE(c.times.size(), 100u);
    // Each call k is measured against its own deadline: late calls never push later ones.
    const std::int64_t first = timer.FirstDeadlineNs();
    int late = 0;
    for (std::size_t k = 0; k < 100; ++k) {
        // The period of 4 ms is 4000000 ns, so call 99 is due 396 ms after the first deadline.
        std::int64_t due = first + static_cast<std::int64_t>(k) * 4000000;
        EXPECT_GE(c.times[k], due) << "call " << k << " came early";
        if (c.times[k] - due > 3000000) ++late;
    }
    // The machine is shared with other builds: a few late calls are allowed, drift is not.
    EXPECT_LT(late, 20);
    EXPECT_LT(c.times[99] - (first + 99 * 4000000), 50000000);
}

TEST(RealtimeTimerTest, StopFromAnotherThreadWaitsForTheRunningCall) {
    TRealtimeTimer timer;
    Counter c;
    c.sleepMs = 30;
    ASSERT_TRUE(timer.Start(4, &Tick, &c));
    WaitFor(c.calls, 1);
    timer.Stop();  // the first call is still sleeping
    EXPECT_FALSE(c.inside.load());
    int calls = c.calls.load();
    // Ten periods of 4 ms pass here, enough for a timer that is still running to add calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(c.calls.load(), calls);
    EXPECT_EQ(c.overlaps.load(), 0);
}

TEST(RealtimeTimerTest, StopFromInsideACallEndsTheCallsAndTheTimerStartsAgain) {
    TRealtimeTimer timer;
    Counter c;
    c.stopFromInsideAt = &timer;
    c.stopAfter = 3;
    ASSERT_TRUE(timer.Start(4, &Tick, &c));
    WaitFor(c.calls, 3);
    // The count reaches 3 just before Tick calls Stop, so this pause lets the stop take effect and
    // gives further calls time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(c.calls.load(), 3);
    EXPECT_FALSE(timer.Running());
    c.stopFromInsideAt = nullptr;
    ASSERT_TRUE(timer.Start(4, &Tick, &c));
    // The count goes on from 3, so 6 means three calls since the restart.
    WaitFor(c.calls, 6);
    timer.Stop();
    EXPECT_GE(c.calls.load(), 6);
}

}  // namespace
}  // namespace trovela
