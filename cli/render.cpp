// trovela-midi render FILE OUT.wav [options]: the song through the embedded synthesizer,
// faster than real time. The sequencer's timer is stepped by hand and the synthesizer
// pulled for the 4 ms of each step, so the file sounds as live playback would.
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "command.h"
#include "midi/midi_data.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "platform/wav_writer.h"
#include "playback_options.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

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
    auto started = std::chrono::steady_clock::now();
    service.SetSynthOutput(TSynthOutput::Pulled);

    TMidiData song;
    song.SetFileName(options.files[0]);
    song.SetActive(true);
    TTrackOutputs outputs;
    outputs.SetDefaultOutputPort(options.device);
    outputs.FChannelPort.fill(options.device);
    outputs.SetMidiData(&song);
    outputs.SetActive(true);
    TEmbeddedSynth& synth = service.Synth();

    auto timer = std::make_unique<TManualTimer>();
    TManualTimer& clock = *timer;
    TMidiPlayer player(std::move(timer));
    player.SetTrackOutputs(&outputs);
    StartPlayback(player, options);

    // 4 ms is 176.4 frames: each step renders up to its own end, so no time is lost.
    const std::int64_t stepMs = player.TimerResolution();
    TWavWriter wav(TEmbeddedSynth::kSampleRate, 2);
    std::vector<std::int16_t> block(2 * 1024);
    std::int64_t steps = 0, frames = 0;
    for (;;) {
        ++steps;
        std::int64_t end = steps * stepMs * TEmbeddedSynth::kSampleRate / 1000;
        int count = static_cast<int>(end - frames);
        synth.Render(block.data(), count);
        wav.Append(block.data(), static_cast<std::size_t>(count));
        frames = end;
        // The step that stops the player ends the ring-out: the file ends with it.
        if (!clock.Step() || player.State() == TMidiPlayerState::stStopped) break;
    }
    outputs.SetActive(false);
    wav.Save(options.files[1]);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Rendered %.3f s of audio in %.3f s\n",
                static_cast<double>(frames) / TEmbeddedSynth::kSampleRate, seconds);
    return 0;
}

const CommandRegistration kRender({"render",
                                   "render FILE OUT.wav [--transpose CH:N] [--velocity CH:N] "
                                   "[--mute CH] [--tempo N] [--reset gm|gs|xg] [--from TICK]",
                                   &RunRender});

}  // namespace

}  // namespace trovela::cli
