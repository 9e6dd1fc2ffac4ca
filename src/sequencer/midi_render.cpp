/*
 * Plays a song into a device faster than real time, stepping a player's clock by hand and pulling
 * the matching span of 16-bit stereo sound for each step. RenderSong sets up routing and a player
 * of its own, starts it through StartMixedPlayback, then loops from source to block to sink to
 * clock. RenderedMs walks a separate position over the song beforehand; its estimate feeds the
 * progress reports and does not end the loop.
 */
#include "sequencer/midi_render.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "platform/periodic_timer.h"
#include "sequencer/midi_player.h"
#include "sequencer/midi_position.h"
#include "sequencer/track_outputs.h"

namespace trovela {

void StartMixedPlayback(TMidiPlayer& player, const TRenderMix& mix) {
    player.PrePlay(false);
    // The reset goes out before the start position is applied, since it would wipe programs and
    // controllers sent ahead of it. Values outside 0 to 2 send nothing.
    if (mix.reset >= 0 && mix.reset <= 2) player.OutLongMessage(SynthResetMessage(mix.reset));
    player.SetPaused(true);
    for (std::size_t c = 0; c < 16; ++c) {
        player.FMute[c] = mix.mute[c];
        player.FTranspose[c] = mix.transpose[c];
        player.FVelocityOffset[c] = mix.velocity[c];
    }
    player.SetDeltaT(mix.tempo);
    if (mix.from > 0) player.SetPosition(mix.from);
    player.PlayIt(1);
}

std::int64_t RenderedMs(const TMidiData& song, const TRenderMix& mix) {
    std::int32_t last = 0;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr || track->Count() == 0) continue;
        // Copied out: the records are packed, a reference to the field would be misaligned.
        const std::int32_t tick = track->GetBuffer()[track->Count() - 1].Tick;
        last = std::max(last, tick);
    }
    TMidiPosition position;
    position.SetMidiData(&song);
    position.SetDeltaT(mix.tempo);
    position.MoveTo(std::max(mix.from, 0));
    const std::int64_t from = position.Time();
    position.MoveTo(last);
    // A start after the last event makes the difference negative; it then counts as 0, which
    // leaves the ring-out alone.
    return std::max<std::int64_t>(position.Time() - from, 0) + TMidiPlayer::kRingOutMs;
}

TRenderResult RenderSong(TMidiData& song, TMidiDevice& device, TRenderSource& source,
                         TRenderSink& sink, int sampleRate, const TRenderMix& mix,
                         const std::atomic<bool>* cancel,
                         const std::function<void(std::int64_t, std::int64_t)>& progress) {
    const std::int64_t total = RenderedMs(song, mix) * sampleRate / 1000;
    TTrackOutputs outputs;
    // Ports take their device on activation, and SetActive does nothing without a song, so both
    // are set first.
    outputs.SetPrivateDevice(&device);
    outputs.SetMidiData(&song);
    outputs.SetActive(true);

    TRenderResult result;
    {
        auto timer = std::make_unique<TManualTimer>();
        TManualTimer& clock = *timer;
        TMidiPlayer player(std::move(timer));
        player.SetTrackOutputs(&outputs);
        StartMixedPlayback(player, mix);

        // Each step renders up to its own end (4 ms is 176.4 frames at 44.1 kHz), so no time
        // is lost to rounding.
        const std::int64_t stepMs = player.TimerResolution();
        std::vector<std::int16_t> block(2 * static_cast<std::size_t>(sampleRate / 100 + 2));
        std::int64_t steps = 0;
        std::int64_t reported = 0;
        for (;;) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                break;
            }
            ++steps;
            // Counted from the start of the render, not from the previous step: at 44.1 kHz the
            // ends are 176, 352 and 529, giving counts of 176, 176 and 177.
            const std::int64_t end = steps * stepMs * sampleRate / 1000;
            const int count = static_cast<int>(end - result.frames);
            // Rendered before the clock moves, so messages sent by this step sound from the next
            // block on.
            source.Render(block.data(), count);
            sink.Append(block.data(), static_cast<std::size_t>(count));
            result.frames = end;
            if (progress && result.frames - reported >= sampleRate) {
                reported = result.frames;
                progress(result.frames, std::max(total, result.frames));
            }
            // The step that stops the player ends the ring-out: the render ends with it.
            if (!clock.Step() || player.State() == TMidiPlayerState::stStopped) break;
        }
    }
    // The player's block has ended by now, so no step can use a port while the ports are released.
    outputs.SetActive(false);
    if (progress && !result.cancelled) progress(result.frames, result.frames);
    return result;
}

}  // namespace trovela
