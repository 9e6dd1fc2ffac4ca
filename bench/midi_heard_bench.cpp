// A MIDI song played for real through the embedded synthesizer on the PulseAudio null sink
// (run under scripts/with-test-services.sh), the sink's monitor recorded: a syllable marker
// and a loud note each second, and for each the time its marker reached the lyrics handler
// (where the karaoke window is told to colour the syllable) less the time the note was
// heard at the sink. lag_p50_ms (positive: the colour comes late), lag_abs_p95_ms,
// lag_abs_max_ms; heard_latency_ms is what the synthesizer reported at the end. The
// benchmark runs with the markers following the heard latency (/1) and without (/0, the
// markers going out with their notes). TROVELA_BENCH_TRACE=1 prints every pair.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/monitor_recording.h"
#include "common/song_builder.h"
#include "midi/midi_track.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace {

using namespace trovela;
using namespace std::chrono_literals;

constexpr int kRate = 44100;

using test::MonitorRecording;
using test::NowNs;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Marker times, written on the timer thread without allocating.
struct MarkerTimes {
    std::array<std::int64_t, 4096> at{};
    std::atomic<int> count{0};
};

void BM_MidiSongHeard(benchmark::State& state) {
    if (std::system("pactl info >/dev/null 2>&1 && command -v parec >/dev/null") != 0) {
        state.SkipWithError("needs parec and the null sink of scripts/with-test-services.sh");
        return;
    }
    const bool follow = state.range(0) != 0;
    const int seconds = static_cast<int>(state.range(1));
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(false);
    service.SetSynthOutput(TSynthOutput::Audio);

    // 120 bpm at 480 ticks per quarter: 960 ticks a second; a square lead (sharp onset, no
    // ring after its note-off) for 250 ms each second, with its syllable marker.
    test::TModelSong song(480);
    song.Tempo(0, 500000).Short(1, 0, 0xC0, 80);
    for (int s = 1; s <= seconds; ++s) {
        const std::int32_t tick = s * 960;
        song.Short(1, tick, 0x90, 72, 127).Short(1, tick + 240, 0x80, 72, 0);
        song.Meta(TMidiData::kSynchroTrack, tick, 0x60);
    }
    MonitorRecording monitor;
    if (!monitor.Start()) {
        state.SkipWithError("parec did not start");
        return;
    }
    for (auto _ : state) {
        TTrackOutputs outputs;
        outputs.SetMidiData(&song.song);
        outputs.SetActive(true);
        TMidiPlayer player;
        player.SetFollowHeardLatency(follow);
        MarkerTimes markers;
        player.SetOnSynchro([&markers](TMidiPlayer&, const TMidiTrack& t, const TMidiEventData& e) {
            const std::uint8_t* payload = t.Payload(e);
            if (payload == nullptr || payload[0] != 0x60) return;
            const int i = markers.count.load(std::memory_order_relaxed);
            if (i < static_cast<int>(markers.at.size())) {
                markers.at[static_cast<std::size_t>(i)] = NowNs();
                markers.count.store(i + 1, std::memory_order_release);
            }
        });
        std::this_thread::sleep_for(500ms);  // the synthesizer's stream settles
        const std::int64_t start = NowNs();
        player.SetTrackOutputs(&outputs);
        player.PrePlay(false);
        player.NewPlay();
        while (player.State() != TMidiPlayerState::stStopped) std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(300ms);
        const std::vector<std::int64_t> heard = monitor.Onsets(1500, start);
        std::vector<double> lags;
        const int n = markers.count.load(std::memory_order_acquire);
        const bool trace = std::getenv("TROVELA_BENCH_TRACE") != nullptr;
        for (int i = 0; i < n; ++i) {
            const std::int64_t on = markers.at[static_cast<std::size_t>(i)];
            const auto nearest = std::min_element(heard.begin(), heard.end(), [on](auto a, auto b) {
                return std::llabs(a - on) < std::llabs(b - on);
            });
            if (nearest == heard.end() || std::llabs(*nearest - on) > 400'000'000) continue;
            lags.push_back(static_cast<double>(on - *nearest) / 1e6);
            if (trace)
                std::fprintf(stderr, "marker %.1f heard %.1f lag %.1f\n", static_cast<double>(on - start) / 1e6,
                             static_cast<double>(*nearest - start) / 1e6, lags.back());
        }
        std::vector<double> magnitudes;
        for (double l : lags) magnitudes.push_back(std::abs(l));
        state.SetIterationTime(static_cast<double>(NowNs() - start) / 1e9);
        state.counters["notes_heard"] = static_cast<double>(heard.size());
        state.counters["markers_matched"] = static_cast<double>(lags.size());
        state.counters["lag_p50_ms"] = Percentile(lags, 0.5);
        state.counters["lag_abs_p95_ms"] = Percentile(magnitudes, 0.95);
        state.counters["lag_abs_max_ms"] = Percentile(magnitudes, 1.0);
        state.counters["heard_latency_ms"] = service.Synth().HeardLatencyUs() / 1000.0;
        player.SetTrackOutputs(nullptr);
        outputs.SetActive(false);
    }
}
BENCHMARK(BM_MidiSongHeard)
    ->Args({0, 180})
    ->Args({1, 180})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
