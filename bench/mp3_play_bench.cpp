// An MP3 song in the program's window set, played for real on the PulseAudio null sink
// (run under scripts/with-test-services.sh), with the sink's monitor recorded:
// - first_sound_ms: from PlayEntry (PlayPath) on an MP3 song that sounds from its first
//   sample to that sound at the sink, the first song of the run (the player loads) and a
//   later one;
// - lyric_error_*: over a 3-minute song with a 300 ms burst each second and an LRC line at
//   each burst, the time each line turns on in the karaoke window less the time its burst
//   was heard at the sink (p50, p95, largest, in ms; positive: late); lines_heard counts
//   the bursts the sink played, lines_matched the lines found within 500 ms of one;
//   TROVELA_BENCH_TRACE=1 prints every time; clock_past_line_*: the lyric clock when a line
//   turned on, past the line's time (what the clock's reports add), clock_error_*: the
//   error less that (the lyric clock against the sound heard); paint_after_turn_on_*: from
//   the event that turned a line on to the next paint of the karaoke window's page (not in
//   the error above, which ends at the turning on);
// - rss_above_idle_mb: the largest resident memory while the song plays, less the
//   program's before its first MP3 song.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "common/burst_wave.h"
#include "common/monitor_recording.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/splash.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/devices/midi_device_service.h"
#include "platform/registry_store.h"
#include "settings/library_settings.h"

namespace {

using namespace trovela;

constexpr int kRate = 44100;

using test::NowNs;

double RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

bool Encode(const std::string& wave, const std::string& mp3) {
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                                        QString::fromStdString(wave), QString::fromStdString(mp3)});
    return lame.waitForFinished(120000) && lame.exitCode() == 0;
}

// The bursts' starts heard at the sink after `since` (the same loudness rule as the wave's
// own burst finder).
std::vector<std::int64_t> BurstsHeard(test::MonitorRecording& monitor, std::int64_t since) {
    return monitor.Onsets(3000, since);
}

// The karaoke window's page painted after each syllable turned on: seen from an event filter
// on the whole UI thread, a change of the active syllable is noticed before the next event is
// delivered (microseconds after the one that made it), and the page's next paint event ends
// the wait.
class TPaintWatch : public QObject {
  public:
    TPaintWatch(TKara& kara, QObject* page) : FKara(kara), FPage(page) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        const int now = FKara.Timeline().ActiveSyllable;
        if (now != FActive) {
            FActive = now;
            if (now >= 0) FTurnedOn = NowNs();
        }
        if (object == FPage && event->type() == QEvent::Paint && FTurnedOn != 0) {
            delaysMs.push_back(static_cast<double>(NowNs() - FTurnedOn) / 1e6);
            FTurnedOn = 0;
        }
        return false;
    }
    std::vector<double> delaysMs;

  private:
    TKara& FKara;
    QObject* FPage;
    int FActive = -1;
    std::int64_t FTurnedOn = 0;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void BM_Mp3Song(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty()) {
        state.SkipWithError("needs parec, lame and the null sink of scripts/with-test-services.sh");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "trovela-mp3-bench-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root + "/app");
    const int seconds = static_cast<int>(state.range(0));
    std::vector<double> starts;
    std::string lrc;
    for (int s = 0; s < seconds; ++s) {
        starts.push_back(s);
        char line[64];
        std::snprintf(line, sizeof line, "[%02d:%02d.00]Line %d\n", s / 60, s % 60, s);
        lrc += line;
    }
    test::WriteBurstWave(root + "/song.wav", seconds + 0.5, starts);
    if (!Encode(root + "/song.wav", root + "/song.mp3")) {
        state.SkipWithError("lame failed");
        return;
    }
    std::ofstream(root + "/song.lrc") << lrc;
    std::filesystem::copy_file(root + "/song.mp3", root + "/again.mp3");
    std::ofstream(root + "/again.lrc") << lrc;

    TMidiDeviceService::Instance().UseCaptureDevice(true);
    RegistryStore store;
    store.SetFilePath(root + "/config/registry.reg");
    LibrarySettings settings;
    settings.fade = 0;
    settings.autoSave = false;
    FormSave(true, store, settings);
    auto program = std::make_unique<TTrovelaProgram>(std::move(store), root + "/app/", nullptr);
    program->Main().show();
    WaitFor([] { return false; }, 500);
    const double idleMb = RssMb();

    test::MonitorRecording recorder;
    if (!recorder.Start()) {
        state.SkipWithError("parec did not start");
        return;
    }
    WaitFor([] { return false; }, 300);

    TKara& kara = program->Kara();
    TPlayControl& player = program->Main().Player();
    for (auto _ : state) {
        // The first song loads the player: its first sound, then stopped.
        const std::int64_t coldStart = NowNs();
        player.PlayPath(root + "/again.mp3");
        WaitFor([] { return false; }, 1500);
        program->Main().StopPlayback();
        const std::vector<std::int64_t> cold = BurstsHeard(recorder, coldStart);

        // The measured song: each line's turning on against its burst at the sink.
        std::vector<std::int64_t> turnedOn;
        // The lyric clock when each line turned on, past the line's time (lines are on whole
        // seconds): how late the clock's reports let the line come, whatever the clock's error.
        std::vector<double> clockPast;
        int active = -1;
        double peakMb = 0;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const int now = kara.Timeline().ActiveSyllable;
            if (now != active && now >= 0 && kara.Timeline().Count() > 0) {
                active = now;
                turnedOn.push_back(NowNs());
                const TXSync* sync = player.Mp3Lyrics();
                const std::int32_t clock = sync != nullptr ? sync->Mp3LyricTime() : 0;
                clockPast.push_back(static_cast<double>(clock - (clock + 500) / 1000 * 1000));
            }
        });
        QTimer memory;
        memory.setInterval(100);
        QObject::connect(&memory, &QTimer::timeout, [&] { peakMb = std::max(peakMb, RssMb()); });
        TPaintWatch paints(kara, kara.findChild<QWidget*>(QStringLiteral("Paint")));
        qApp->installEventFilter(&paints);
        const std::int64_t warmStart = NowNs();
        player.PlayPath(root + "/song.mp3");
        poll.start();
        memory.start();
        WaitFor([&] { return !player.Dispatcher().Mp3Playing(); }, (seconds + 30) * 1000);
        poll.stop();
        memory.stop();
        qApp->removeEventFilter(&paints);
        const std::vector<std::int64_t> heard = BurstsHeard(recorder, warmStart);

        if (std::getenv("TROVELA_BENCH_TRACE") != nullptr) {
            for (std::int64_t t : heard) std::fprintf(stderr, "heard %.1f\n", static_cast<double>(t - warmStart) / 1e6);
            for (std::int64_t t : turnedOn) std::fprintf(stderr, "on %.1f\n", static_cast<double>(t - warmStart) / 1e6);
            for (std::int64_t t : cold) std::fprintf(stderr, "cold %.1f\n", static_cast<double>(t - coldStart) / 1e6);
        }
        state.SetIterationTime(static_cast<double>(NowNs() - warmStart) / 1e9);
        state.counters["first_sound_cold_ms"] = cold.empty() ? -1 : static_cast<double>(cold[0] - coldStart) / 1e6;
        state.counters["first_sound_ms"] = heard.empty() ? -1 : static_cast<double>(heard[0] - warmStart) / 1e6;
        // Each line against the burst heard nearest to it (bursts are a second apart; a burst
        // the sink never played leaves its line unmatched rather than shifting the others).
        std::vector<double> errors, clockErrors;
        for (std::size_t i = 0; i < turnedOn.size(); ++i) {
            const std::int64_t on = turnedOn[i];
            const auto nearest = std::min_element(heard.begin(), heard.end(), [on](std::int64_t a, std::int64_t b) {
                return std::llabs(a - on) < std::llabs(b - on);
            });
            if (nearest != heard.end() && std::llabs(*nearest - on) < 500'000'000) {
                errors.push_back(static_cast<double>(on - *nearest) / 1e6);
                // The colour's error less the clock's overshoot: how far the lyric clock
                // itself was from the sound heard.
                clockErrors.push_back(errors.back() - clockPast[i]);
            }
        }
        state.counters["lines_matched"] = static_cast<double>(errors.size());
        std::vector<double> magnitudes;
        for (double e : errors) magnitudes.push_back(std::abs(e));
        state.counters["lines_heard"] = static_cast<double>(heard.size());
        state.counters["lines_turned_on"] = static_cast<double>(turnedOn.size());
        state.counters["lyric_error_p50_ms"] = Percentile(errors, 0.5);
        state.counters["lyric_error_abs_p95_ms"] = Percentile(magnitudes, 0.95);
        state.counters["lyric_error_abs_max_ms"] = Percentile(magnitudes, 1.0);
        state.counters["clock_past_line_p50_ms"] = Percentile(clockPast, 0.5);
        state.counters["clock_past_line_p95_ms"] = Percentile(clockPast, 0.95);
        state.counters["clock_error_p50_ms"] = Percentile(clockErrors, 0.5);
        state.counters["clock_error_p95_ms"] = Percentile(clockErrors, 0.95);
        state.counters["clock_error_p5_ms"] = Percentile(clockErrors, 0.05);
        state.counters["paint_after_turn_on_p50_ms"] = Percentile(paints.delaysMs, 0.5);
        state.counters["paint_after_turn_on_p95_ms"] = Percentile(paints.delaysMs, 0.95);
        state.counters["paint_after_turn_on_max_ms"] = Percentile(paints.delaysMs, 1.0);
        state.counters["paints_seen"] = static_cast<double>(paints.delaysMs.size());
        state.counters["rss_above_idle_mb"] = peakMb - idleMb;
    }
    program.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_Mp3Song)->Arg(180)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
