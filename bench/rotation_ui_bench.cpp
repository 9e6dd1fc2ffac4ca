// The "Singers" page off screen at 1280 x 800 with 100 singers and 1,000 queued songs (ten
// each, lengths known), a round under way:
// - a change (one singer skipping a turn, then not) with the page drawn again: the singers'
//   model read anew with every wait estimated, the queue on show, and the page painted;
// - the once-a-second count-down while a song plays: the waits worked out again and their
//   column redrawn, the rows left as they are;
// - the waits alone (the rotation's estimate over every singer);
// - the evening kept: the whole rotation written to the SQLite file in one transaction.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "offscreen_app.h"
#include "rotation/regulars_store.h"
#include "rotation/rotation.h"
#include "rotation/ui/singers_page.h"

namespace {

using namespace trovela;

constexpr int kSingers = 100;
constexpr int kSongsEach = 10;

void Fill(TRotation& rotation) {
    for (int s = 0; s < kSingers; ++s) {
        const TSingerId id = rotation.AddSinger("Singer " + std::to_string(s));
        for (int k = 0; k < kSongsEach; ++k) {
            TRotationSong song;
            song.path = "/songs/folder " + std::to_string(s) + "/song " + std::to_string(k) + ".kar";
            song.title = "A song of some length number " + std::to_string(s * kSongsEach + k);
            song.lengthMs = 150000 + 1000 * ((s * 7 + k * 13) % 90);
            rotation.AddSong(id, song);
        }
        if (s % 9 == 0) rotation.SetActive(id, false);
    }
    // A third of the round has sung, and each of those asked for one more song.
    for (int i = 0; i < kSingers / 3; ++i) {
        const auto sung = rotation.TakeNext(i);
        if (sung) rotation.AddSong(sung->singer, sung->song);
    }
}

void BM_SingersPageRedraw(benchmark::State& state) {
    TSingersPage page(std::string("/nonexistent/regulars.sqlite"));
    page.resize(1280, 800);
    Fill(page.Rotation());
    page.Singers().GapMs = [] { return std::int64_t{30000}; };
    page.show();
    page.Refresh();
    const TSingerId middle = page.Rotation().Singers()[kSingers / 2].id;
    page.SelectSinger(middle);
    QApplication::processEvents();
    bool skip = true;
    for (auto _ : state) {
        page.Rotation().SetSkipTurn(middle, skip);
        skip = !skip;
        page.Refresh();
        page.repaint();
    }
    std::size_t songs = 0;
    for (const TSinger& s : page.Rotation().Singers()) songs += s.queue.size();
    state.counters["singers"] = static_cast<double>(page.Rotation().size());
    state.counters["queued"] = static_cast<double>(songs);
}
BENCHMARK(BM_SingersPageRedraw)->Unit(benchmark::kMillisecond);

void BM_SingersPageWaitsTick(benchmark::State& state) {
    TSingersPage page(std::string("/nonexistent/regulars.sqlite"));
    page.resize(1280, 800);
    Fill(page.Rotation());
    page.Singers().GapMs = [] { return std::int64_t{30000}; };
    std::int64_t remaining = 200000;
    page.Singers().RemainingMs = [&remaining] { return remaining; };
    page.show();
    page.Refresh();
    QApplication::processEvents();
    for (auto _ : state) {
        remaining = remaining > 1000 ? remaining - 1000 : 200000;
        page.Singers().RefreshWaits();
        page.repaint();
    }
}
BENCHMARK(BM_SingersPageWaitsTick)->Unit(benchmark::kMillisecond);

void BM_SaveEvening(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("trovela-bench-evening-" + std::to_string(::getpid()));
    TRegularsStore store((folder / "regulars.sqlite").string());
    TRotation rotation;
    Fill(rotation);
    for (auto _ : state) store.SaveEvening(rotation);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveEvening)->Unit(benchmark::kMillisecond);

void BM_EstimatedWaits(benchmark::State& state) {
    TRotation rotation;
    Fill(rotation);
    for (auto _ : state) benchmark::DoNotOptimize(rotation.EstimatedWaits(60000, 30000));
}
BENCHMARK(BM_EstimatedWaits)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return trovela::bench::RunOffscreenBenchmarks(argc, argv);
}
