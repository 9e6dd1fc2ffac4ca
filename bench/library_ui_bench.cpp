// The library's widget side on 10,000 songs, off screen:
// - from choosing the folder to every row listed in the pane's model with its name (the
//   scan on its worker thread, the rows into the table model, the view told once);
// - sorting the 10,000 rows by title in the model (the view keeps its selection);
// - resident memory with the folder listed (counter rss_MB, from /proc/self/statm, beside
//   rss_idle_MB measured before the window was made).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/library_fixtures.h"
#include "library/ui/directory_panes.h"
#include "library/ui/library_prompts.h"
#include "library/ui/song_info_reader.h"
#include "library/ui/song_list_model.h"
#include "offscreen_app.h"
#include "settings/library_settings.h"

namespace {

using namespace trovela;

constexpr int kSongs = 10000;

double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trovela-ui-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        songs = root + "/songs/";
        char name[32];
        for (int i = 0; i < kSongs; ++i) {
            std::snprintf(name, sizeof name, "song%05d.kar", i);
            test::WriteFile(songs + name, test::KarFile("Title " + std::to_string((i * 7919) % kSongs),
                                                        "Artist " + std::to_string(i % 97)));
        }
    }
    ~Folder() { std::filesystem::remove_all(root); }
    std::string root;
    std::string songs;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

double idleMB = 0;

void BM_ListFolderIntoPane(benchmark::State& state) {
    Folder& folder = TheFolder();
    LibrarySettings settings;
    settings.paneFolders[0] = folder.songs;
    settings.zipAsFolders = true;
    SComment reader("");  // not started: this measures the listing only
    TLibraryPrompts prompts;
    TDirectoryPanes panes(settings, reader, prompts);
    panes.resize(900, 600);
    panes.show();
    for (auto _ : state) {
        panes.ReloadPane(0);
        benchmark::DoNotOptimize(panes.Rows(0).size());
    }
    if (panes.Rows(0).size() != kSongs) state.SkipWithError("not every song was listed");
    state.counters["rows"] = static_cast<double>(panes.Rows(0).size());
    state.counters["rss_MB"] = ResidentMB();
    state.counters["rss_idle_MB"] = idleMB;
}
BENCHMARK(BM_ListFolderIntoPane)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortByTitleInModel(benchmark::State& state) {
    Folder& folder = TheFolder();
    LibrarySettings settings;
    settings.paneFolders[0] = folder.songs;
    SComment reader("");
    TLibraryPrompts prompts;
    TDirectoryPanes panes(settings, reader, prompts);
    panes.ReloadPane(0);
    // The titles the reader would have filled.
    SongList& rows = panes.Rows(0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows.Update(i, [&](SongRow& row) {
            row.SetColumn(kColumnTitle, "Title " + std::to_string((i * 7919) % kSongs));
            row.SetColumn(kColumnArtist, "Artist " + std::to_string(i % 97));
        });
    panes.ListView(0).SelectOnly(5000);
    TSongListModel& model = panes.Model(0);
    bool ascending = true;
    for (auto _ : state) {
        model.sort(2, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_SortByTitleInModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    trovela::bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    idleMB = ResidentMB();
    TheFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
