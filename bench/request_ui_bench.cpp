// The host's "Requests" list off screen:
// - a request arriving: the inbox takes it, the list's model is read anew and the list is
//   painted (50 requests already waiting, one more each time, the oldest refused untimed);
// - a request accepted on the "Singers" page of 100 singers with 1,000 queued songs: the
//   song joins the queue, the page and the list are drawn again and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "requests/request_inbox.h"
#include "requests/ui/request_list_panel.h"
#include "rotation/ui/singers_page.h"

namespace {

using namespace trovela;

TSongRequest Request(int n) {
    TSongRequest r;
    r.singer = "Guest " + std::to_string(n % 40);
    r.song.path = "/songs/requested/song " + std::to_string(n) + ".kar";
    r.song.title = "A requested song number " + std::to_string(n);
    r.caption = std::to_string(1000 + n) + "  " + r.song.title + " — Some Artist";
    r.client = "192.168.1." + std::to_string(2 + n % 200);
    return r;
}

void BM_RequestShownInTheList(benchmark::State& state) {
    TRotation rotation;
    TRequestInbox inbox(rotation);
    TRequestListPanel panel(inbox);
    panel.resize(640, 400);
    panel.show();
    int n = 0;
    for (; n < 50; ++n) inbox.Add(Request(n), n);
    QApplication::processEvents();
    for (auto _ : state) {
        inbox.Add(Request(n), n);
        ++n;
        panel.repaint();
        state.PauseTiming();
        inbox.Refuse(inbox.Waiting().front().id);
        state.ResumeTiming();
    }
    state.counters["waiting"] = static_cast<double>(inbox.Waiting().size());
}
BENCHMARK(BM_RequestShownInTheList)->Unit(benchmark::kMillisecond);

void BM_RequestAcceptedOnAFullPage(benchmark::State& state) {
    TSingersPage page(std::string("/nonexistent/regulars.sqlite"));
    page.resize(1280, 800);
    TRotation& rotation = page.Rotation();
    for (int s = 0; s < 100; ++s) {
        const TSingerId id = rotation.AddSinger("Singer " + std::to_string(s));
        for (int k = 0; k < 10; ++k) {
            TRotationSong song;
            song.path = "/songs/" + std::to_string(s) + "/" + std::to_string(k) + ".kar";
            song.title = "A song of some length number " + std::to_string(s * 10 + k);
            song.lengthMs = 180000;
            rotation.AddSong(id, song);
        }
    }
    TRequestInbox inbox(rotation);
    auto* panel = new TRequestListPanel(inbox, &page);
    page.AddPanel(panel);
    panel->RotationChanged = [&page] { page.Refresh(); };
    page.show();
    page.Refresh();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TSongRequest r = Request(n++);
        r.singer = "Singer " + std::to_string(n % 100);
        const TRequestId id = inbox.Add(r, n);
        state.ResumeTiming();
        panel->Accept(id);
        page.repaint();
        state.PauseTiming();
        // The queue keeps its size: the accepted song leaves again, untimed.
        if (const TSinger* s = rotation.FindByName(r.singer))
            rotation.RemoveSong(s->id, s->queue.size() - 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RequestAcceptedOnAFullPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
