// Dispatch timing of the sequencer on its real timer thread: a 60-second song played to the
// capture device, each message's arrival compared with the ideal time of the step it
// belongs to (found by a dry run stepped by hand). Run idle and with one core kept busy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/song_builder.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace trovela {
namespace {

constexpr int kSongSeconds = 60;
constexpr std::int64_t kStepNs = 4000000;

// The step of each short message, from a run stepped by hand.
std::vector<std::int64_t> DryRun(TTrackOutputs& outputs, TMidiCapture& capture) {
    auto timer = std::make_unique<TManualTimer>();
    TManualTimer& clock = *timer;
    TMidiPlayer player(std::move(timer));
    player.SetTrackOutputs(&outputs);
    player.PrePlay(false);
    capture.Clear();
    capture.SetMark(0);
    player.NewPlay();
    for (std::int64_t step = 1; !player.GetEndOfSong(); ++step) {
        capture.SetMark(step);
        clock.Step();
    }
    std::vector<std::int64_t> steps;
    for (const TCapturedMessage& m : capture.Messages())
        if (m.kind == TCapturedMessage::Kind::Short) steps.push_back(m.mark);
    player.Stop();
    return steps;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_DispatchTiming(benchmark::State& state) {
    const bool busyCore = state.range(0) != 0;
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(true);
    TMidiCapture& capture = service.Capture();
    TMidiData song;
    test::MakeGeneratedSong(song, kSongSeconds);
    TTrackOutputs outputs;
    outputs.SetMidiData(&song);
    outputs.SetActive(true);
    const std::vector<std::int64_t> ideal = DryRun(outputs, capture);

    for (auto _ : state) {
        std::atomic<bool> spinning{busyCore};
        std::thread hog([&] {
            volatile std::uint64_t x = 0;
            while (spinning.load(std::memory_order_relaxed)) x = x + 1;
        });
        auto timer = std::make_unique<TRealtimeTimer>();
        TRealtimeTimer& clock = *timer;
        TMidiPlayer player(std::move(timer));
        player.SetTrackOutputs(&outputs);
        player.PrePlay(false);
        capture.Clear();
        player.NewPlay();
        while (!player.GetEndOfSong()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        player.Stop();
        spinning = false;
        hog.join();

        std::vector<TCapturedMessage> got;
        for (const TCapturedMessage& m : capture.Messages())
            if (m.kind == TCapturedMessage::Kind::Short) got.push_back(m);
        if (got.size() < ideal.size()) {
            state.SkipWithError("messages missing");
            break;
        }
        // Step 0 runs in PlayIt, one period before the first deadline.
        const std::int64_t epoch = clock.FirstDeadlineNs() - kStepNs;
        std::vector<double> lateUs, firstSecond, lastSecond;
        const std::int64_t lastStep = ideal.back();
        for (std::size_t i = 0; i < ideal.size(); ++i) {
            double late =
                static_cast<double>(got[i].timeNs - (epoch + ideal[i] * kStepNs)) / 1000.0;
            lateUs.push_back(late);
            if (ideal[i] < 250) firstSecond.push_back(late);
            if (ideal[i] > lastStep - 250) lastSecond.push_back(late);
        }
        state.counters["messages"] = static_cast<double>(lateUs.size());
        state.counters["late_median_us"] = Percentile(lateUs, 0.5);
        state.counters["late_p99_us"] = Percentile(lateUs, 0.99);
        state.counters["late_max_us"] = Percentile(lateUs, 1.0);
        // What has piled up after 60 s: the typical lateness of the last second against the
        // first second's.
        state.counters["drift_60s_us"] = Percentile(lastSecond, 0.5) - Percentile(firstSecond, 0.5);
        state.counters["deferred_steps"] = static_cast<double>(player.StepsDeferred());
        state.counters["rt_priority"] = clock.RealtimePriority() ? 1 : 0;
    }
    outputs.SetActive(false);
    service.UseCaptureDevice(false);
}

BENCHMARK(BM_DispatchTiming)
    ->ArgName("busy_core")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace trovela

BENCHMARK_MAIN();
