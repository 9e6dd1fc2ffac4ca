#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace trovela {

// A periodic timer calling a plain function: the sequencer's step clock. Tests and offline
// rendering use TManualTimer and step it by hand; playback uses TRealtimeTimer.
class TPeriodicTimer {
  public:
    using Callback = void (*)(void* context);

    virtual ~TPeriodicTimer() = default;
    // UI thread. Starts the calls, the first one period from now; a running timer keeps its
    // schedule. False when no timer could be made.
    virtual bool Start(int periodMs, Callback callback, void* context) = 0;
    // Any thread. Ends the calls. Called from another thread it returns once no call is
    // running; called from inside a call it only prevents the next one.
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

// A thread that calls at absolute deadlines (clock_nanosleep with TIMER_ABSTIME on
// CLOCK_MONOTONIC), so lateness never adds up. A call
// that comes late is followed at once by the ones it held up; after a stall of more than
// 100 ms (a suspended machine) the schedule starts afresh instead of racing to catch up.
// The thread is made on the first Start, asks for real-time priority (kept when refused)
// and lives until the timer is destroyed; it never allocates or locks.
class TRealtimeTimer final : public TPeriodicTimer {
  public:
    TRealtimeTimer() = default;
    ~TRealtimeTimer() override;
    TRealtimeTimer(const TRealtimeTimer&) = delete;
    TRealtimeTimer& operator=(const TRealtimeTimer&) = delete;

    bool Start(int periodMs, Callback callback, void* context) override;
    void Stop() override;
    bool Running() const override { return FArmed.load(); }

    // CLOCK_MONOTONIC nanoseconds at which the first call after the last Start was due;
    // call k (from 1) is due k - 1 periods later.
    std::int64_t FirstDeadlineNs() const { return FFirstDeadline.load(); }
    // True when the thread runs with a real-time scheduling class.
    bool RealtimePriority() const { return FRealtime.load(); }

    static std::int64_t NowNs();

  private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FArmed{false};
    std::atomic<bool> FQuit{false};
    std::atomic<bool> FInCallback{false};
    std::atomic<std::uint64_t> FGeneration{0};
    std::atomic<std::int64_t> FFirstDeadline{0};
    std::atomic<bool> FRealtime{false};
    // Written by Start before the timer is armed, read by the thread after it sees it armed.
    Callback FCallback = nullptr;
    void* FContext = nullptr;
    std::int64_t FPeriodNs = 0;
};

// A timer that calls only when told to: each Step() is one period.
// Threads: Start, Stop and Step on one thread at a time (the test's or the renderer's).
class TManualTimer final : public TPeriodicTimer {
  public:
    bool Start(int periodMs, Callback callback, void* context) override;
    void Stop() override { FRunning = false; }
    bool Running() const override { return FRunning; }

    // One period: calls the callback when started. Returns whether it did.
    bool Step();
    int PeriodMs() const { return FPeriodMs; }
    // Periods stepped while started, since construction.
    std::int64_t Steps() const { return FSteps; }

  private:
    bool FRunning = false;
    Callback FCallback = nullptr;
    void* FContext = nullptr;
    int FPeriodMs = 0;
    std::int64_t FSteps = 0;
};

}  // namespace trovela
