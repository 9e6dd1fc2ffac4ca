// Offline rendering of a 3-minute song: trovela-midi render against FluidSynth's own fast
// render (fluidsynth -ni -F out.wav SOUNDFONT song.mid) on the same SoundFont, in the same
// run. Both are whole programs started the same way, SoundFont loading included.
// BM_RenderToFile: the console's audio export in the process (RenderSongFile) to each file
// form, its speed as a multiple of real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "platform/devices/song_render.h"

// Times the rendering of one generated song, first as child processes and then by a direct call.
// Folder writes the song on first use and both benchmarks read that same file. BM_Render hands a
// command line to Run, which starts the program and waits for its end, and reports the wall time
// between. BM_RenderToFile calls RenderSongFile instead, so no process start is in its figures.
extern char** environ;

namespace trovela {
namespace {

constexpr int kSongSeconds = 180;
// The second argument of BM_Render is an index into this table. BM_RenderToFile takes entry 1 and
// spells its file name out in the label, so keep the two in step.
const char* const kFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                              "/usr/share/sounds/sf2/TimGM6mb.sf2"};

// The static's initializer runs once, on the first call, which both benchmarks make before their
// timed loops. The process id in the name keeps two runs at the same time apart.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("trovela-render-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        TMidiData song;
        test::MakeGeneratedSong(song, kSongSeconds);
        song.SetFileName((dir / "song.mid").string());
        song.Save();
        return dir;
    }();
    return folder;
}

// Takes the arguments by value because posix_spawnp wants writable char pointers. They point into
// the strings of args, which must not change until the spawn is done. True means that the program
// started, ended by itself and returned 0.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions apply in the child only: its output and error text are dropped and do not mix
    // with the benchmark's table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The p form looks a bare name such as fluidsynth up in PATH. The result is an error number,
    // with 0 for success.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED must be asked first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Render(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    const std::string font = kFonts[state.range(1)];
    const std::string song = (Folder() / "song.mid").string();
    const std::string out = (Folder() / (ours ? "trovela.wav" : "fluidsynth.wav")).string();
    std::vector<std::string> args =
        ours ? std::vector<std::string>{TROVELA_MIDI_EXE, "render", song, out}
             : std::vector<std::string>{"fluidsynth", "-ni", "-q", "-r", "44100",
                                        "-F",         out,   font, song};
    // The child inherits this through environ, so it must be set before Run. Only the fluidsynth
    // command line names the font itself.
    setenv("TROVELA_SOUNDFONT", font.c_str(), 1);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!Run(args)) {
            state.SkipWithError("the renderer failed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto bytes = std::filesystem::file_size(out);
    // Takes off the 44-byte WAV header and divides by the bytes per second of 16-bit stereo: 180 s
    // of sound is 31,752,000 bytes after the header, at 176,400 a second.
    state.counters["audio_s"] = static_cast<double>(bytes - 44) / (44100.0 * 4);
    state.SetLabel(std::string(ours ? "trovela-midi render" : "fluidsynth -F") + ", " +
                   std::filesystem::path(font).filename().string());
}

BENCHMARK(BM_Render)
    ->ArgNames({"fluidsynth", "font"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_RenderToFile(benchmark::State& state) {
    const char* const kExtensions[] = {".wav", ".flac", ".ogg"};
    const std::string extension = kExtensions[state.range(0)];
    const std::string font = kFonts[1];
    const std::string song = (Folder() / "song.mid").string();
    const std::string out = (Folder() / ("export" + extension)).string();
    double audio = 0;
    for (auto _ : state) {
        const TRenderResult result = RenderSongFile(song, font, out, {});
        audio = static_cast<double>(result.frames) / 44100;
    }
    // The length comes from the last pass. The rate below multiplies it by the passes because
    // kIsRate divides by the time of all of them: three passes of 180 s in 9 s give 540 / 9 = 60.
    state.counters["audio_s"] = audio;
    // Seconds of audio per second of rendering.
    state.counters["x_realtime"] =
        benchmark::Counter(audio * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    state.SetLabel("export to " + extension + ", TimGM6mb.sf2");
}

// UseRealTime makes that rate count wall time instead of the CPU time of the calling thread. The
// range 0 to 2 indexes kExtensions and must grow with it.
BENCHMARK(BM_RenderToFile)
    ->ArgName("form")
    ->DenseRange(0, 2)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trovela

BENCHMARK_MAIN();
