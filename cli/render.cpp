// trovela-midi render FILE OUT.wav|OUT.flac|OUT.ogg [options]: the song through an embedded
// synthesizer, faster than real time, in the form the output's extension names. The
// sequencer's timer is stepped by hand and the synthesizer pulled for the 4 ms of each step,
// so the file sounds as live playback would; the sound goes to the file as it is rendered.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "command.h"
#include "platform/devices/audio_file_writer.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/devices/song_render.h"
#include "playback_options.h"

namespace trovela::cli {

namespace {

int RunRender(const std::vector<std::string>& args) {
    PlaybackOptions options;
    try {
        options = ParsePlaybackOptions(args, 2);
    } catch (const std::invalid_argument& e) {
        return UsageError(e.what(), "render");
    }
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    if (TMidiDeviceList::Resolve(options.device) != 0 || service.UsingCaptureDevice())
        return UsageError("render plays through the embedded synthesizer (device 0)", "render");
    try {
        AudioFileKindOf(options.files[1]);
    } catch (const std::exception& e) {
        return UsageError(e.what(), "render");
    }
    const auto started = std::chrono::steady_clock::now();
    TRenderResult result;
    try {
        result = RenderSongFile(options.files[0], service.SoundFont(), options.files[1],
                                RenderMixOf(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovela-midi: %s\n", e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Rendered %.3f s of audio in %.3f s\n",
                static_cast<double>(result.frames) / TEmbeddedSynth::kSampleRate, seconds);
    return 0;
}

const CommandRegistration kRender({"render",
                                   "render FILE OUT.wav|OUT.flac|OUT.ogg [--transpose CH:N] "
                                   "[--velocity CH:N] [--mute CH] [--tempo N] "
                                   "[--reset gm|gs|xg] [--from TICK]",
                                   &RunRender});

}  // namespace

}  // namespace trovela::cli
