// The song library on a host's evening folder: 10,000 small ".kar" songs with their titles and
// artists in text events, plus 20 zip archives of 50 songs each.
//
// - Listing the folder with the archives' members as rows (what the pane shows at once),
//   beside the floor: a plain directory walk that stats every file. Aim: under 0.3 s.
// - Reading every row's title and artist as the background reader does: cold (an empty
//   song-information cache) and warm (the cache filled by an earlier run). Aims: 5 s, 0.5 s.
// - Sorting the 11,000 rows by title (aim 50 ms) and find next across all of them (10 ms).
// - Memory held by the listed rows (counter heap_held_MB; the aim for the whole program is
//   40 MB above its idle figure).
//
// The files are in the page cache in every run: "cold" is about the song-information cache,
// not the disk.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <zip.h>

#include "library/folder_scan.h"
#include "library/list_search.h"
#include "library/row_info.h"
#include "library/song_info_cache.h"
#include "library/song_list.h"

namespace {

using namespace trovela;

constexpr int kSongs = 10000;
constexpr int kArchives = 20;
constexpr int kSongsPerArchive = 50;

std::vector<std::uint8_t> KarSong(const std::string& title, const std::string& artist) {
    std::vector<std::uint8_t> track;
    auto meta = [&](const std::string& text) {
        track.insert(track.end(), {0x00, 0xFF, 0x01, static_cast<std::uint8_t>(text.size())});
        track.insert(track.end(), text.begin(), text.end());
    };
    meta("@KMIDI KARAOKE FILE");
    meta("@V0100");
    meta("@T" + title);
    meta("@T" + artist);
    meta("@LENGL");
    for (const char* syllable : {"\\Hel", "lo ", "/world"}) meta(syllable);
    track.insert(track.end(),
                 {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    static const std::uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                           0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    std::vector<std::uint8_t> file(std::begin(kHeader), std::end(kHeader));
    std::uint32_t n = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(n >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The generated folder, made once per run and removed at its end.
class SongFolder {
  public:
    SongFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trovela-library-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        songs_ = root_ + "/songs";
        std::filesystem::create_directory(songs_);
        char name[64];
        char title[64];
        char artist[64];
        for (int i = 0; i < kSongs; ++i) {
            std::snprintf(name, sizeof name, "/%05d Song.kar", (i * 7919) % kSongs);
            std::snprintf(title, sizeof title, "Title %05d of the evening", (i * 104729) % kSongs);
            std::snprintf(artist, sizeof artist, "Artist %03d", i % 997);
            auto bytes = KarSong(title, artist);
            std::ofstream(songs_ + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        for (int a = 0; a < kArchives; ++a) {
            std::snprintf(name, sizeof name, "/pack%02d.zip", a);
            int error = 0;
            zip_t* archive = zip_open((songs_ + name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
            std::vector<std::vector<std::uint8_t>> keep;
            for (int s = 0; s < kSongsPerArchive; ++s) {
                std::snprintf(title, sizeof title, "Zipped %02d-%02d", a, s);
                keep.push_back(KarSong(title, "Zip Artist"));
                char member[64];
                std::snprintf(member, sizeof member, "pack/song%02d.kar", s);
                zip_source_t* source =
                    zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
                zip_file_add(archive, member, source, 0);
            }
            zip_close(archive);
        }
    }
    ~SongFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& songs() const { return songs_; }
    std::string cache() const { return root_ + "/cache"; }

  private:
    std::string root_;
    std::string songs_;
};

SongFolder& Folder() {
    static SongFolder folder;
    return folder;
}

ScanOptions WithMembers() {
    ScanOptions options;
    options.members = true;
    return options;
}

// Heap bytes in use: what the listed rows hold, whatever the allocator kept from earlier runs.
double HeapInUseMb() {
    struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

void BM_ListFolder(benchmark::State& state) {
    const std::string& songs = Folder().songs();
    std::size_t rows = 0;
    double held = 0;
    for (auto _ : state) {
        double before = HeapInUseMb();
        SongList list;
        list.Assign(ScanFolder(songs, WithMembers(), 0).rows);
        held = HeapInUseMb() - before;
        rows = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["heap_held_MB"] = held;
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

void BM_ListFolderWithoutMembers(benchmark::State& state) {
    const std::string& songs = Folder().songs();
    for (auto _ : state) benchmark::DoNotOptimize(ScanFolder(songs, ScanOptions{}, 0));
}
BENCHMARK(BM_ListFolderWithoutMembers)->Unit(benchmark::kMillisecond);

// The floor: every name read and every file stat'ed, nothing else.
void BM_PlainWalkStatingEveryFile(benchmark::State& state) {
    const std::string& songs = Folder().songs();
    std::size_t files = 0;
    for (auto _ : state) {
        files = 0;
        DIR* dir = ::opendir(songs.c_str());
        while (dirent* item = ::readdir(dir)) {
            struct stat st {};
            std::string path = songs + "/" + item->d_name;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++files;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_PlainWalkStatingEveryFile)->Unit(benchmark::kMillisecond);

std::vector<SongRow> ListedRows() {
    return ScanFolder(Folder().songs(), WithMembers(), 0).rows;
}

// Every row's title and artist read from the files, the cache empty at the start.
void BM_ReadTitlesCold(benchmark::State& state) {
    std::vector<SongRow> rows = ListedRows();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(Folder().cache());
        state.ResumeTiming();
        SongInfoCache cache(Folder().cache());
        for (const SongRow& row : rows) benchmark::DoNotOptimize(ReadRowInfo(row.entry, &cache));
        cache.Flush();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ReadTitlesCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same without any cache: the readers alone.
void BM_ReadTitlesNoCache(benchmark::State& state) {
    std::vector<SongRow> rows = ListedRows();
    for (auto _ : state)
        for (const SongRow& row : rows) benchmark::DoNotOptimize(ReadRowInfo(row.entry, nullptr));
}
BENCHMARK(BM_ReadTitlesNoCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every row answered by a cache an earlier run filled.
void BM_ReadTitlesWarm(benchmark::State& state) {
    std::vector<SongRow> rows = ListedRows();
    {
        SongInfoCache fill(Folder().cache());
        for (const SongRow& row : rows) ReadRowInfo(row.entry, &fill);
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        SongInfoCache cache(Folder().cache());
        hits = 0;
        for (const SongRow& row : rows) hits += ReadRowInfo(row.entry, &cache).fromCache ? 1 : 0;
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ReadTitlesWarm)->Unit(benchmark::kMillisecond);

std::vector<SongRow> RowsWithTitles() {
    std::vector<SongRow> rows = ListedRows();
    for (SongRow& row : rows) {
        RowInfo info = ReadRowInfo(row.entry, nullptr);
        row.columns.push_back(info.title);
        row.columns.push_back(info.artist);
    }
    return rows;
}

void BM_SortByTitle(benchmark::State& state) {
    std::vector<SongRow> rows = RowsWithTitles();
    SongList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.Assign(rows);
        state.ResumeTiming();
        SortRows(list, kColumnTitle, true);
    }
}
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);

// Find next from the first row for a text only the last row holds: every row is looked at.
void BM_FindNextAcrossAllRows(benchmark::State& state) {
    std::vector<SongRow> rows = RowsWithTitles();
    rows.back().columns[kColumnArtist] = "The Unique Singer";
    std::optional<std::size_t> found;
    for (auto _ : state) {
        found = FindNextRow(rows, "unique singer", 0);
        benchmark::DoNotOptimize(found);
    }
    if (found != rows.size() - 1) state.SkipWithError("find next missed the row");
}
BENCHMARK(BM_FindNextAcrossAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
