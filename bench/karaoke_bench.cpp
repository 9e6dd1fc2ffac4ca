// The karaoke window at 1920 x 1080 with a page of 12 lines, rendered off screen: the time
// to lay out and compose a full page, and the cost of one 7 ms display tick with the smooth
// wipe, the smooth scroll and the synchro bar on (while the page stands still, and while it
// slides). A tick must stay well under 7 ms, the aim is 0.5 ms; a full page under 5 ms.
// With a 1920 x 1080 JPEG song picture: the full page over it (aim under 8 ms), drawing
// the picture's background, and a sliding tick with the picture under the text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "lyrics/ui/karaoke_window.h"
#include "offscreen_app.h"

namespace {

using trovela::TKara;

constexpr int kLines = 200;
const char* const kSyllables[] = {"Au ",  "clair ", "de ", "la ",  "lu",    "ne, ",
                                  "mon ", "a",      "mi ", "Pier", "rot, ", "prê",
                                  "te-",  "moi ",   "ta ", "plu",  "me "};

// A window with a long song whose page holds 12 lines between the margins.
struct TFixture {
    std::unique_ptr<TKara> kara;
    std::int32_t clock = 0;

    TFixture() {
        kara = std::make_unique<TKara>();
        kara->resize(1920, 1080);
        kara->show();
        kara->SetSongKind(TKara::TSongKind::Midi);
        kara->SetSongClock([this] { return clock; });
        // The font size that gives 12 lines between the margins.
        for (int height = -30; height > -120; --height) {
            kara->Timeline().Font.Height = height;
            kara->Timeline().Font.Size = -height * 3 / 4;
            kara->ApplyOptions();
            const trovela::TPageGeometry& page = kara->Geometry();
            if ((page.Bottom - page.Top) / page.LineHeight <= 12) break;
        }
        Load();
    }

    void Load() {
        kara->ClearLyrics();
        std::int32_t tick = 480;
        std::size_t s = 0;
        for (int line = 0; line < kLines; ++line) {
            kara->AddLineBreak();
            for (int k = 0; k < 7; ++k) {
                const int i = kara->AddTimedSyllable(kSyllables[s++ % std::size(kSyllables)], tick);
                kara->SetSyllableEnd(i, tick + 240);
                tick += 240;
            }
        }
        kara->ResetLyricPosition();
        kara->SetTitlePage(false);
        kara->RefreshLyrics();
    }

    int LinesOnPage() const {
        const trovela::TPageGeometry& page = kara->Geometry();
        return (page.Bottom - page.Top) / page.LineHeight;
    }

    // Sings until the page starts to slide; back to the start of the song at its end.
    void SingToNextScroll() {
        while (kara->Timeline().ScrollTarget == 0) {
            if (kara->Timeline().NextSyllable >= kara->Timeline().LastIndex()) Load();
            clock = kara->SyllableStart(kara->Timeline().NextSyllable);
            kara->OnKaraSynchro(0x60);
            kara->OnKaraSynchro(0x61);
        }
    }
};

// Made on first use and freed before the application object.
std::unique_ptr<TFixture> gFixture;

TFixture& Fixture() {
    if (!gFixture) gFixture = std::make_unique<TFixture>();
    return *gFixture;
}

void BM_LayOutAndComposeFullPage(benchmark::State& state) {
    TFixture& f = Fixture();
    f.kara->SetPlaying(false);
    f.Load();
    for (auto _ : state) f.kara->RefreshLyrics();
    state.counters["lines"] = f.LinesOnPage();
    state.counters["line_height"] = f.kara->LineHeight();
}
BENCHMARK(BM_LayOutAndComposeFullPage)->Unit(benchmark::kMillisecond);

// A syllable being wiped, the page standing still, the synchro bar on every other tick.
void BM_TimerTickWipe(benchmark::State& state) {
    TFixture& f = Fixture();
    f.Load();
    f.kara->SetPlaying(true);
    f.clock = f.kara->SyllableStart(1);
    f.kara->OnKaraSynchro(0x60);
    for (auto _ : state) {
        f.clock = f.kara->SyllableStart(1) + (f.clock + 3) % 240;
        f.kara->Timer1Timer();
    }
    f.kara->SetPlaying(false);
}
BENCHMARK(BM_TimerTickWipe)->Unit(benchmark::kMicrosecond);

// The same while the page slides up: every step composes and paints the page.
void BM_TimerTickWhileScrolling(benchmark::State& state) {
    TFixture& f = Fixture();
    f.Load();
    f.kara->SetPlaying(true);
    for (auto _ : state) {
        if (f.kara->Timeline().ScrollTarget == 0) {
            state.PauseTiming();
            f.SingToNextScroll();
            f.kara->OnKaraSynchro(0x60);
            state.ResumeTiming();
        }
        f.clock += 3;
        f.kara->Timer1Timer();
    }
    f.kara->SetPlaying(false);
}
BENCHMARK(BM_TimerTickWhileScrolling)->Unit(benchmark::kMicrosecond);

// The same over a vertical gradient, whose rows differ: each step draws the whole page, as
// every step did before the page was moved (the reference for the tick above).
void BM_TimerTickWhileScrollingWholePage(benchmark::State& state) {
    TFixture& f = Fixture();
    f.kara->Options().VerticalGradient = true;
    f.kara->ApplyOptions();
    f.Load();
    f.kara->SetPlaying(true);
    for (auto _ : state) {
        if (f.kara->Timeline().ScrollTarget == 0) {
            state.PauseTiming();
            f.SingToNextScroll();
            f.kara->OnKaraSynchro(0x60);
            state.ResumeTiming();
        }
        f.clock += 3;
        f.kara->Timer1Timer();
    }
    f.kara->SetPlaying(false);
    f.kara->Options().VerticalGradient = false;
    f.kara->ApplyOptions();
}
BENCHMARK(BM_TimerTickWhileScrollingWholePage)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 photograph-like JPEG (smooth colours with detail), made once.
QString JpegPicture() {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x / 8) & 0xFF, (y / 5) & 0xFF, ((x * y) >> 9) & 0xFF);
        }
        path = dir.filePath("back.jpg");
        image.save(path, "JPEG", 90);
    }
    return path;
}

// The song picture stretched over the page while a song plays.
void ShowJpeg(TFixture& f, bool on) {
    auto& o = f.kara->Options();
    o.SongStretch = on;
    f.kara->SetPlaying(on);
    if (on) f.kara->SetSongPicture(JpegPicture());
}

void BM_ComposeFullPageOverJpeg(benchmark::State& state) {
    TFixture& f = Fixture();
    f.Load();
    ShowJpeg(f, true);
    for (auto _ : state) f.kara->RefreshLyrics();
    state.counters["picture"] = f.kara->HasSongPicture() ? 1 : 0;
    ShowJpeg(f, false);
}
BENCHMARK(BM_ComposeFullPageOverJpeg)->Unit(benchmark::kMillisecond);

// The background itself: the picture scaled to the page, then the page composed on it.
void BM_DrawJpegSongBackground(benchmark::State& state) {
    TFixture& f = Fixture();
    f.Load();
    ShowJpeg(f, true);
    for (auto _ : state) f.kara->DrawSongBackground(true);
    ShowJpeg(f, false);
}
BENCHMARK(BM_DrawJpegSongBackground)->Unit(benchmark::kMillisecond);

// Sliding over the picture: the rows under the text differ, so each step draws the page.
void BM_TimerTickWhileScrollingOverJpeg(benchmark::State& state) {
    TFixture& f = Fixture();
    f.Load();
    ShowJpeg(f, true);
    for (auto _ : state) {
        if (f.kara->Timeline().ScrollTarget == 0) {
            state.PauseTiming();
            f.SingToNextScroll();
            f.kara->OnKaraSynchro(0x60);
            state.ResumeTiming();
        }
        f.clock += 3;
        f.kara->Timer1Timer();
    }
    ShowJpeg(f, false);
}
BENCHMARK(BM_TimerTickWhileScrollingOverJpeg)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    trovela::bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gFixture.reset();
    return 0;
}
