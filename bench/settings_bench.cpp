// The settings and language work of a program start and close: loading the settings file
// with every group the windows keep, reading the groups, saving them again, and reading the
// language file with a lookup of each main-window key.
//
// Aim on the build machine class: the start-up share (load, read, language file) well under
// 5 ms, a small part of the half second allowed for the main window to appear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "library/ui/main_window_texts.h"
#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"
#include "settings/language.h"
#include "settings/library_settings.h"

namespace {

using namespace trovela;

// A settings folder holding what a used installation holds: every group of the library and
// karaoke windows and the column layouts of the five song lists.
class SettingsFolder {
  public:
    SettingsFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trovela-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        RegistryStore store;
        store.SetFilePath(Path());
        LibrarySettings library;
        library.locale = "English";
        library.paneFolders = {"/music/karaoke", "/music/midi", "/music/mp3", "/home/user"};
        FormSave(true, store, library);
        WriteKaraSettings(store, KaraSettings{});
        for (const char* list : {"1", "2", "3", "4", "J"}) {
            std::string key = std::string("Zora\\Dir\\") + list;
            store.CreateKey(key + "\\Columns");
            store.WriteText(key + "\\Columns", "Sizes", "180,40,160,160,80,80,40,120");
            store.WriteText(key + "\\Columns", "Order", "0,1,2,3,4,5,6,7");
            store.CreateKey(key + "\\Sort");
            store.WriteInteger(key + "\\Sort", "Ascending", 1);
            store.WriteInteger(key + "\\Sort", "SortCol", 0);
        }
        store.Save();
    }
    ~SettingsFolder() { std::filesystem::remove_all(folder_); }
    std::string Path() const { return (folder_ / "registry.reg").string(); }

  private:
    std::filesystem::path folder_;
};

void BM_LoadAndReadSettings(benchmark::State& state) {
    SettingsFolder folder;
    for (auto _ : state) {
        RegistryLoadResult loaded = LoadRegistryFile(folder.Path());
        LibrarySettings library;
        LoadSettings(loaded.store, library, "/opt/trovela/");
        KaraSettings kara;
        ReadKaraSettings(loaded.store, kara);
        benchmark::DoNotOptimize(kara.smoothScroll);
    }
}
BENCHMARK(BM_LoadAndReadSettings)->Unit(benchmark::kMicrosecond);

void BM_SaveSettingsOnClose(benchmark::State& state) {
    SettingsFolder folder;
    RegistryStore store = LoadRegistryFile(folder.Path()).store;
    LibrarySettings library;
    LoadSettings(store, library, "/opt/trovela/");
    for (auto _ : state) {
        FormSave(true, store, library);            // the library window's close
        WriteKaraSettings(store, KaraSettings{});  // the karaoke window's close
    }
}
BENCHMARK(BM_SaveSettingsOnClose)->Unit(benchmark::kMicrosecond);

void BM_ReadLanguageFileAndLookUpTheMainWindowKeys(benchmark::State& state) {
    std::string path = std::string(TROVELA_SOURCE_DIR) + "/data/Trovela.ini";
    for (auto _ : state) {
        IniFile ini = IniFile::FromFile(path);
        std::size_t length = 0;
        for (const LanguageTableRow& row : MainWindowLanguageTable())
            if (row.key != nullptr)
                length += LookupText(&ini, "English", row.key, row.frenchDefault).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_ReadLanguageFileAndLookUpTheMainWindowKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
