// Printing a catalogue of 10,000 songs into a PDF file (QPrinter's PDF output), off screen:
// 250 pages of 40 rows, every cell bordered and its text cut to its column. Counter pages.
// TROVELA_PRINT_BENCH_KEEP=FILE keeps the last PDF there, to look at.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/song_list.h"
#include "library/ui/list_output.h"
#include "library/ui/song_list_model.h"
#include "library/ui/song_list_view.h"
#include "offscreen_app.h"

namespace {

using namespace trovela;

// Prints one large generated song list to a PDF again and again and reports the pages and the file
// size. The rows, the model and the view are made once, before the timed loop, so only the
// printer's setup and the printing count. Each pass writes to the same temporary path, so the
// figures and the kept copy come from the last one.
constexpr int kSongs = 10000;

void PrintCatalogue(benchmark::State& state) {
    SongList list;
    std::vector<SongRow> rows;
    char caption[32];
    for (int i = 1; i <= kSongs; ++i) {
        std::snprintf(caption, sizeof caption, "song%05d", i);
        SongRow row;
        row.caption = caption;
        // 7919 shares no factor with 10,000, so the titles are all different and out of order: row
        // 1 gets 7919, row 2 gets 5838, row 10,000 gets 0.
        row.columns = {std::to_string(i), "Title " + std::to_string((i * 7919) % kSongs),
                       "Artist " + std::to_string(i % 97), "Pop", "Album " + std::to_string(i % 31),
                       "1999", "/pictures/stage.jpg"};
        row.entry = TKItem::FromPath(std::string("/songs/") + caption + ".kar");
        rows.push_back(std::move(row));
    }
    list.Assign(std::move(rows));
    TSongListModel model(list, 7);
    TSongListView view(model, QStringLiteral("LVJUKE"));
    view.resize(900, 600);
    const TPrintLayout layout;
    const std::string pdf =
        (std::filesystem::temp_directory_path() / "trovela-print-bench.pdf").string();
    for (auto _ : state) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        PrintSongList(printer, view, layout);
    }
    // Worked out by rounding up, not read from the PDF: (10000 + 39) / 40 gives 250, and one more
    // song would give 251.
    state.counters["pages"] = static_cast<double>((kSongs + TPrintLayout::kRowsPerPage - 1) /
                                                  TPrintLayout::kRowsPerPage);
    state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(pdf)) / (1024.0 * 1024.0);
    // The copy has to come before the removal below. Without overwrite_existing, copy_file would
    // throw when an earlier run's file is still there.
    if (const char* keep = std::getenv("TROVELA_PRINT_BENCH_KEEP"))
        std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(pdf);
}
BENCHMARK(PrintCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return trovela::bench::RunOffscreenBenchmarks(argc, argv);
}
