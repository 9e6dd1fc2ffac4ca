// The MP3 player on the real audio output (run it under scripts/with-test-services.sh for a
// PulseAudio null sink): the time from Play to the first time code of heard sound, and the
// resident memory the player adds while it plays (resident_MB_above_idle).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "mp3/mp3_player.h"
#include "platform/devices/audio/qt_audio_output.h"

namespace {

using namespace trovela;

std::string Fixture(const char* name) {
    return std::string(TROVELA_SOURCE_DIR) + "/tests/data/" + name;
}

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Reports are fetched by polling: the benchmark runs no event loop of its own.
class TNoPoster : public TMessagePoster {
  public:
    bool Post(TMessageTarget, std::uint32_t, std::uintptr_t, std::intptr_t) override { return true; }
};

struct THeard : TXaudioObserver {
    int lastMs = -1;
    int state = -1;
    void OnXaudioInputTimeCode(int h, int m, int s, int c) override { lastMs = ((h * 60 + m) * 60 + s) * 1000 + c * 10; }
    void OnXaudioState(int value) override { state = value; }
};

void BM_PlayToFirstHeardTimeCode(benchmark::State& state) {
    const double idle = ResidentMb();
    TNoPoster poster;
    TMp3Player player(poster, MakeQtAudioOutputFactory());
    std::string error;
    if (!player.Load(&error)) {
        state.SkipWithError(("no audio output: " + error).c_str());
        return;
    }
    double playingMb = 0;
    THeard heard;
    for (auto _ : state) {
        player.OpenInput(Fixture("tone-440-stereo.mp3"));
        player.DeliverReports(heard);
        heard.lastMs = -1;
        QElapsedTimer timer;
        timer.start();
        player.Play();
        while (heard.lastMs <= 0 && timer.elapsed() < 5000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            player.DeliverReports(heard);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        player.DeliverReports(heard);
        playingMb = std::max(playingMb, ResidentMb());
        player.Stop();
        player.DeliverReports(heard);
    }
    state.counters["resident_MB_above_idle"] = playingMb - idle;
}
BENCHMARK(BM_PlayToFirstHeardTimeCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// How steadily the time code follows the sound: after the device has started (song time
// 300 ms), each report's song time against the wall clock since then. The sink plays in
// real time, so the difference is the error lyrics scheduled on the time code would have
// (p95_error_ms, max_error_ms), report spacing included.
struct TTimes : TXaudioObserver {
    std::vector<std::pair<qint64, int>> at;  // (wall ms, song ms)
    QElapsedTimer* clock = nullptr;
    int state = -1;
    void OnXaudioInputTimeCode(int h, int m, int s, int c) override {
        at.emplace_back(clock->elapsed(), ((h * 60 + m) * 60 + s) * 1000 + c * 10);
    }
    void OnXaudioState(int value) override { state = value; }
};

void BM_TimeCodeAgainstWallClock(benchmark::State& state) {
    TNoPoster poster;
    TMp3Player player(poster, MakeQtAudioOutputFactory());
    std::string error;
    if (!player.Load(&error)) {
        state.SkipWithError(("no audio output: " + error).c_str());
        return;
    }
    std::vector<double> errors;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TTimes times;
        times.clock = &clock;
        player.OpenInput(Fixture("tone-440-stereo.mp3"));
        player.Play();
        while (times.state != xsEndOfStream && clock.elapsed() < 8000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            player.DeliverReports(times);
        }
        player.Stop();
        player.DeliverReports(times);
        // From the first report at or past 300 ms to the last before the end.
        std::size_t first = 0;
        while (first < times.at.size() && times.at[first].second < 300) ++first;
        for (std::size_t i = first; i < times.at.size(); ++i) {
            if (times.at[i].second >= 1950) break;
            const double wall = static_cast<double>(times.at[i].first - times.at[first].first);
            const double song = times.at[i].second - times.at[first].second;
            errors.push_back(std::abs(song - wall));
        }
    }
    if (errors.empty()) {
        state.SkipWithError("no time codes");
        return;
    }
    std::sort(errors.begin(), errors.end());
    state.counters["p95_error_ms"] = errors[errors.size() * 95 / 100];
    state.counters["max_error_ms"] = errors.back();
    state.counters["reports"] = static_cast<double>(errors.size());
}
BENCHMARK(BM_TimeCodeAgainstWallClock)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
