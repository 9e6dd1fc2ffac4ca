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

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The null sink's monitor, each sample timed from its chunk's arrival (earliest estimate).
class MonitorRecording {
  public:
    bool Start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execlp("parec", "parec", "--device=trovela_null.monitor", "--raw", "--format=s16le",
                     "--channels=1", "--rate=44100", "--latency-msec=2", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        if (FPid < 0) return false;
        FFd = fds[0];
        FThread = std::thread([this] {
            std::int16_t chunk[256];
            for (;;) {
                const ssize_t n = ::read(FFd, chunk, sizeof chunk);
                if (n <= 0) break;
                const std::int64_t now = NowNs();
                std::lock_guard guard(FLock);
                FSamples.insert(FSamples.end(), chunk, chunk + n / 2);
                FChunks.push_back({FSamples.size(), now});
            }
        });
        return true;
    }
    ~MonitorRecording() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    // Sounds starting after 100 ms of quiet, after `since`.
    std::vector<std::int64_t> Onsets(std::int64_t since) {
        std::lock_guard guard(FLock);
        std::vector<std::int64_t> onsets;
        std::size_t quiet = kRate;
        for (std::size_t i = 0; i < FSamples.size(); ++i) {
            if (std::abs(static_cast<int>(FSamples[i])) > 1500) {
                const std::int64_t t = TimeOf(i);
                if (quiet >= kRate / 10 && t >= since) onsets.push_back(t);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return onsets;
    }

    // A sample's time: the earliest estimate from the chunks that arrived in the second after
    // it (a chunk only arrives late; estimates from far away would take in the drift between
    // the sink's clock and ours, and any chunk the recorder lost).
    std::int64_t TimeOf(std::size_t sample) const {
        std::int64_t best = 0;
        auto it = std::lower_bound(FChunks.begin(), FChunks.end(), sample + 1,
                                   [](const Chunk& c, std::size_t s) { return c.end < s; });
        for (; it != FChunks.end() && it->end <= sample + kRate; ++it) {
            const std::int64_t t =
                it->arrivedNs - static_cast<std::int64_t>(it->end - sample) * 1'000'000'000 / kRate;
            if (best == 0 || t < best) best = t;
        }
        return best;
    }

  private:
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
        const std::vector<std::int64_t> heard = monitor.Onsets(start);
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
