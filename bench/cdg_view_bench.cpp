// The CD+G screen of an MP3+CDG song in the karaoke window at 1920 x 1080, rendered off
// screen: one displayed frame as the window does it on a time report (30 a second through the
// 4-minute song of cdg_song.h): the screen at that time, scaled again when it changed, and
// the window's paint of it. Aim: under 2 ms per frame. The share of frames that changed the
// screen is given as "redrawn".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "cdg_song.h"
#include "lyrics/ui/cdg_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "offscreen_app.h"

namespace {

using namespace trovela;

void BM_CdgWindowFrameAt1080p(benchmark::State& state) {
    TKara kara;
    kara.resize(1920, 1080);
    kara.show();
    TCdgView* view = TCdgView::Over(kara.PaintBox());
    view->Show(BenchCdgSong());
    QCoreApplication::processEvents();
    const std::int64_t duration = BenchCdgSong().DurationMs();
    std::int64_t ms = 0;
    const int before = view->Redraws();
    std::int64_t frames = 0;
    for (auto _ : state) {
        ms += 1000 / 30;
        if (ms > duration) ms = 0;
        view->ShowAt(ms);
        view->repaint();
        ++frames;
    }
    state.counters["redrawn"] =
        static_cast<double>(view->Redraws() - before) / static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["width"] = view->width();
    state.counters["height"] = view->height();
}
BENCHMARK(BM_CdgWindowFrameAt1080p)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return trovela::bench::RunOffscreenBenchmarks(argc, argv);
}
