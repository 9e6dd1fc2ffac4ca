// trovela-midi play FILE [options]: plays a song in real time through the sequencer and a
// MIDI device, printing bar, beat and tempo as it goes. Ctrl-C stops it cleanly.
#include <csignal>
#include <cstdio>
#include <thread>

#include "command.h"
#include "midi/midi_data.h"
#include "platform/devices/midi_device_service.h"
#include "playback_options.h"
#include "sequencer/midi_player.h"
#include "sequencer/midi_position.h"
#include "sequencer/track_outputs.h"

namespace trovela::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
    gInterrupted = 1;
}

int RunPlay(const std::vector<std::string>& args) {
    PlaybackOptions options;
    try {
        options = ParsePlaybackOptions(args, 1);
    } catch (const std::invalid_argument& e) {
        return UsageError(e.what(), "play");
    }
    TMidiDeviceService::Instance();  // the machine's devices, before any port opens
    TPlaybackSong playback(options);
    TMidiData& song = playback.song;
    TTrackOutputs& outputs = playback.outputs;

    std::atomic<bool> stopped{false};
    TMidiPlayer player;
    player.SetTrackOutputs(&outputs);
    player.SetOnStop([&stopped](TMidiPlayer&) { stopped = true; });

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    StartPlayback(player, options);
    std::printf("Playing %s (%d ms)\n", song.GetShortFileName().c_str(), player.TimeMax());
    std::int32_t lastBar = -1, lastBeat = -1;
    while (!stopped && !gInterrupted) {
        std::int32_t bar, beat, tick, tempo, denominator;
        player.GetBarPos(bar, beat, tick);
        player.GetCurrentTempo(tempo, denominator);
        if ((bar != lastBar || beat != lastBeat) && !player.GetEndOfSong()) {
            lastBar = bar;
            lastBeat = beat;
            int offset = player.GetDeltaT();
            std::printf("Bar %d  Beat %d  BPM %d", bar, beat + 1,
                        TMidiPosition::BeatsPerMinute(tempo, denominator));
            if (offset != 0) std::printf(offset > 0 ? " (+%d)" : " (%d)", offset);
            std::printf("\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Notes off, then the ports reset their controllers and the devices close.
    player.Stop();
    outputs.SetActive(false);
    if (gInterrupted) {
        std::printf("Stopped.\n");
        return 130;
    }
    std::printf("End of song.\n");
    return 0;
}

const CommandRegistration kPlay({"play",
                                 "play FILE [--device N] [--transpose CH:N] [--velocity CH:N] "
                                 "[--mute CH] [--tempo N] [--reset gm|gs|xg] [--from TICK]",
                                 &RunPlay});

}  // namespace

}  // namespace trovela::cli
