// trovela-midi render FILE OUT.wav [options]: the song through the embedded synthesizer,
// faster than real time. The sequencer's timer is stepped by hand and the synthesizer
// pulled for the 4 ms of each step, so the file sounds as live playback would.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "command.h"
#include "midi/midi_data.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/periodic_timer.h"
#include "platform/wav_file_writer.h"
#include "playback_options.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace trovela::cli {

namespace {

// Milliseconds of audio a render of the song gives: from the start position to the song's
// last event of any kind (the player plays until every track is walked), at the tempo offset,
// plus the ring-out.
std::int64_t RenderedMs(const TMidiData& song, const PlaybackOptions& options) {
    std::int32_t last = 0;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr || track->Count() == 0) continue;
        const std::int32_t tick = track->GetBuffer()[track->Count() - 1].Tick;
        last = std::max(last, tick);
    }
    TMidiPosition position;
    position.SetMidiData(&song);
    position.SetDeltaT(options.tempo);
    position.MoveTo(std::max(options.from, 0));
    const std::int64_t from = position.Time();
    position.MoveTo(last);
    return std::max<std::int64_t>(position.Time() - from, 0) + TMidiPlayer::kRingOutMs;
}

std::string Duration(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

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

    TPlaybackSong playback(options);
    const TMidiData& song = playback.song;
    TTrackOutputs& outputs = playback.outputs;
    // A song longer than a WAV file holds (6:45:47 at 44.1 kHz, 16-bit stereo) is refused
    // before anything is rendered: a damaged song with one event near the last tick would
    // otherwise render for hours and fail at the end.
    const std::int64_t maxMs = static_cast<std::int64_t>(TWavFileWriter::MaxFramesOf(2) * 1000 /
                                                         TEmbeddedSynth::kSampleRate);
    const std::int64_t songMs = RenderedMs(song, options);
    if (songMs > maxMs) {
        std::fprintf(stderr,
                     "trovela-midi: the song would render %s of audio, more than the %s a WAV "
                     "file holds; nothing was rendered\n",
                     Duration(songMs).c_str(), Duration(maxMs).c_str());
        return 1;
    }
    TEmbeddedSynth& synth = service.Synth();

    auto timer = std::make_unique<TManualTimer>();
    TManualTimer& clock = *timer;
    TMidiPlayer player(std::move(timer));
    player.SetTrackOutputs(&outputs);
    StartPlayback(player, options);

    // 4 ms is 176.4 frames: each step renders up to its own end, so no time is lost.
    const std::int64_t stepMs = player.TimerResolution();
    // The samples go to the file as they are rendered (a temporary beside it until the end).
    TWavFileWriter wav(options.files[1], TEmbeddedSynth::kSampleRate, 2);
    std::vector<std::int16_t> block(2 * 1024);
    std::int64_t steps = 0, frames = 0;
    for (;;) {
        ++steps;
        std::int64_t end = steps * stepMs * TEmbeddedSynth::kSampleRate / 1000;
        int count = static_cast<int>(end - frames);
        synth.Render(block.data(), count);
        wav.Append(block.data(), static_cast<std::size_t>(count));  // stops at the format's limit
        frames = end;
        // The step that stops the player ends the ring-out: the file ends with it.
        if (!clock.Step() || player.State() == TMidiPlayerState::stStopped) break;
    }
    outputs.SetActive(false);
    wav.Finish();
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
