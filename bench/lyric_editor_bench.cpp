// Opening the lyrics editor on a song with 2,000 text events: reading the song file, making
// the rows, and the window's grid filled and shown (off screen). Aim: under 100 ms. Also
// saving the rows back into the song's bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "common/song_builder.h"
#include "lyrics/lyric_edit.h"
#include "lyrics/ui/lyric_editor.h"
#include "offscreen_app.h"

namespace {

constexpr int kTextEvents = 2000;

// A karaoke song of 2,000 syllables (with the melody notes) written into `folder`.
std::string WriteLongSong(const QString& folder) {
    std::vector<trovela::test::TSyllable> syllables;
    const char* const words[] = {"\\Au ", "clair ", "de ", "la ", "lu",
                                 "ne, ",  "/mon ",  "a",   "mi "};
    for (int i = 0; i < kTextEvents - 2; ++i)
        syllables.push_back({480 + 240 * i, words[i % 9], 60 + i % 12});
    const std::string path = (folder + "/long.kar").toStdString();
    trovela::test::WriteFile(path, trovela::test::KaraokeSong("Long", syllables));
    return path;
}

void BM_OpenEditorCore(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = WriteLongSong(dir.path());
    for (auto _ : state) {
        trovela::TLyricEdit edit;
        edit.Open(path);
        if (edit.RowCount() != kTextEvents) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(edit.Rows().data());
    }
}
BENCHMARK(BM_OpenEditorCore)->Unit(benchmark::kMillisecond);

void BM_OpenEditorWindow(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = WriteLongSong(dir.path());
    for (auto _ : state) {
        auto* window = new trovela::TFEditLyr({});
        window->resize(800, 600);
        window->Load(path, QStringLiteral("long.kar"));
        window->show();
        QApplication::processEvents();
        if (window->Model().rowCount() != kTextEvents) state.SkipWithError("wrong row count");
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditorWindow)->Unit(benchmark::kMillisecond);

void BM_SaveRowsToBytes(benchmark::State& state) {
    QTemporaryDir dir;
    trovela::TLyricEdit edit;
    edit.Open(WriteLongSong(dir.path()));
    edit.SetText(10, "changed");
    for (auto _ : state) benchmark::DoNotOptimize(edit.SaveToBytes().size());
}
BENCHMARK(BM_SaveRowsToBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return trovela::bench::RunOffscreenBenchmarks(argc, argv);
}
