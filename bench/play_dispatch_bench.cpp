// The library window playing songs, off screen, with the capture device as the output:
// - from a double click on a ".kar" row (PlayRow) to the song's first note on the device,
//   with a song already playing that the dispatch stops first (fade off) and without;
// - the jukebox's gap: from the end report of one song to the first note of the next,
//   less the configured delay (1 s), as counter over_delay_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "common/song_builder.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "library/ui/splash.h"
#include "offscreen_app.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_device_service.h"
#include "platform/registry_store.h"
#include "settings/library_settings.h"
#include "settings/program_frame.h"

namespace {

using namespace trovela;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The time of the first note-on after `since` (ns, CLOCK_MONOTONIC), or 0.
std::int64_t FirstNoteAfter(std::int64_t since) {
    for (const TCapturedMessage& m : TMidiDeviceService::Instance().Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Short && (m.message & 0xF0) == 0x90 && m.Data2() != 0 &&
            m.timeNs >= since)
            return m.timeNs;
    return 0;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Fixture {
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trovela-play-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        songs = root + "/songs/";
        std::filesystem::create_directories(songs);
        std::filesystem::create_directories(root + "/app");
        // A first note at tick 0; the song is short so the jukebox moves on quickly.
        for (const char* name : {"a.kar", "b.kar", "c.kar"})
            test::WriteFile(songs + name, test::KaraokeSong("Bench", {{0, "\\La ", 60}, {240, "la", 62}}));
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        RegistryStore store;
        store.SetFilePath(root + "/config/registry.reg");
        LibrarySettings settings;
        settings.paneFolders = {songs, songs, songs, songs};
        settings.fade = 0;
        settings.songDelay = 1;
        settings.autoSave = false;
        FormSave(true, store, settings);
        program = std::make_unique<TTrovelaProgram>(std::move(store), root + "/app/", nullptr);
        program->Main().show();
        WaitFor([&] { return Rows().size() == 3; }, 10000);
    }
    ~Fixture() {
        program.reset();
        std::filesystem::remove_all(root);
    }
    TSongListView& View() { return program->Main().Panes().ListView(program->Main().CurrentPane()); }
    SongList& Rows() { return View().Model().List(); }

    std::string root;
    std::string songs;
    std::unique_ptr<TTrovelaProgram> program;
};

// Made on first use and freed before the application object goes.
std::unique_ptr<Fixture> theFixture;
Fixture& TheFixture() {
    if (!theFixture) theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void BM_DoubleClickToFirstNote(benchmark::State& state) {
    Fixture& f = TheFixture();
    TKDf1& main = f.program->Main();
    const bool songPlaying = state.range(0) != 0;
    if (f.Rows().size() != 3) state.SkipWithError("the folder was not listed");
    for (auto _ : state) {
        if (!songPlaying && main.MidiPlaying()) {
            main.StopPlayback();
            WaitFor([&] { return !main.MidiPlaying(); }, 5000);
        }
        const std::int64_t start = NowNs();
        main.PlayRow(f.View(), 1);
        std::int64_t note = 0;
        if (!WaitFor([&] { return (note = FirstNoteAfter(start)) != 0; }, 5000)) {
            state.SkipWithError("no note");
            break;
        }
        state.SetIterationTime(static_cast<double>(note - start) / 1e9);
    }
    main.StopPlayback();
}
BENCHMARK(BM_DoubleClickToFirstNote)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_JukeboxGap(benchmark::State& state) {
    Fixture& f = TheFixture();
    TKDf1& main = f.program->Main();
    TPlayDispatcher& dispatcher = main.Player().Dispatcher();
    std::int64_t ended = 0;
    QObject::connect(&main, &TKDf1::MidiStopped, &main, [&] { ended = NowNs(); });
    double worst = 0;
    for (auto _ : state) {
        if (dispatcher.JukeboxActive()) main.JukeboxClick();
        main.StopPlayback();
        WaitFor([&] { return !main.MidiPlaying(); }, 5000);
        main.JukeboxClick();  // plays the first row
        ended = 0;
        if (!WaitFor([&] { return ended != 0; }, 10000)) {
            state.SkipWithError("the first song did not end");
            break;
        }
        const std::int64_t end = ended;
        std::int64_t note = 0;
        if (!WaitFor([&] { return (note = FirstNoteAfter(end)) != 0; }, 10000)) {
            state.SkipWithError("the second song did not start");
            break;
        }
        const double over = static_cast<double>(note - end) / 1e6 - 1000.0;
        worst = std::max(worst, over);
        state.SetIterationTime(over / 1e3);
    }
    if (dispatcher.JukeboxActive()) main.JukeboxClick();
    main.StopPlayback();
    state.counters["worst_over_delay_ms"] = worst;
}
BENCHMARK(BM_JukeboxGap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    trovela::bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theFixture.reset();
    return 0;
}
