#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_data.h"
#include "sequencer/midi_render.h"
#include "sequencer/track_outputs.h"

namespace trovela {
class TMidiPlayer;
}

namespace trovela::cli {

// The console settings play and render take: "FILE [OUT] [--device N] [--transpose CH:N]
// [--velocity CH:N] [--mute CH] [--tempo N] [--reset gm|gs|xg] [--from TICK]", channels
// counted 1 to 16 as the console shows them.
struct PlaybackOptions {
    std::vector<std::string> files;  // the positional arguments
    int device = -1;                 // the MIDI mapper: the default device
    std::int16_t transpose[16] = {};
    std::int16_t velocity[16] = {};
    bool mute[16] = {};
    int tempo = 0;  // beats-per-minute offset
    int reset = 0;  // 0 GM, 1 GS, 2 XG
    std::int32_t from = 0;
};

// The options' mix as the player and a render take it.
TRenderMix RenderMixOf(const PlaybackOptions& options);

// Throws std::invalid_argument with a message for the user.
PlaybackOptions ParsePlaybackOptions(const std::vector<std::string>& args, std::size_t positionals);

// The song of a play or render, opened and routed to the device the options name (every
// channel on it). The machine's devices must be made first. Throws the reader's or the
// port's error.
struct TPlaybackSong {
    explicit TPlaybackSong(const PlaybackOptions& options);
    TMidiData song;
    TTrackOutputs outputs;
};

// Reports a bad command line with the command's usage; returns the exit status 2.
int UsageError(const std::string& message, const char* command);

// The player thread's prepare and reset steps, then the options, then playback: the song
// waits paused (without a timer) while the tempo offset and start position are applied, so
// the programs and controllers before the start position reach the device.
void StartPlayback(TMidiPlayer& player, const PlaybackOptions& options);

}  // namespace trovela::cli
