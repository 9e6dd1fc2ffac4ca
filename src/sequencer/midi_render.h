#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace trovela {

class TMidiData;
class TMidiDevice;
class TMidiPlayer;

// The console's mix as a render applies it: per channel (0 to 15) a mute, a transposition and
// a velocity offset (the effective values, "All" included), the tempo offset in beats per
// minute, the reset sent first (0 GM, 1 GS, 2 XG, 3 none) and the tick to start from.
struct TRenderMix {
    std::array<bool, 16> mute{};
    std::array<std::int16_t, 16> transpose{};
    std::array<std::int16_t, 16> velocity{};
    std::int32_t tempo = 0;
    int reset = 0;
    std::int32_t from = 0;
};

// The sound of a device the render plays into, pulled as the song advances.
class TRenderSource {
  public:
    virtual ~TRenderSource() = default;
    // The next `frames` frames, interleaved left/right 16-bit.
    virtual void Render(std::int16_t* interleaved, int frames) = 0;
};

// Where the rendered frames go as they come (a file being written).
class TRenderSink {
  public:
    virtual ~TRenderSink() = default;
    virtual void Append(const std::int16_t* interleaved, std::size_t frames) = 0;
};

// The player's reset, mix and tempo offset, then playback: the song waits paused (without a
// timer) while they are applied, so the programs and controllers before the start position
// reach the device.
void StartMixedPlayback(TMidiPlayer& player, const TRenderMix& mix);

// Milliseconds of audio a render of the song gives: from the start position to the song's
// last event of any kind (the player plays until every track is walked), at the tempo offset,
// plus the ring-out.
std::int64_t RenderedMs(const TMidiData& song, const TRenderMix& mix);

struct TRenderResult {
    std::int64_t frames = 0;
    bool cancelled = false;
};

// Plays an open song through `device` with the mix, faster than real time: a player of its
// own is stepped by hand and `source` pulled for the 4 ms of each step, so the sound is that
// of live playback. The frames go to `sink` as they are rendered, nothing of the song's sound
// is held. `progress` (may be empty) hears of the frames done and the frames expected about
// every second of audio; when `cancel` (may be null) turns true the render stops at the next
// step and says so.
//
// Threads: any one thread, which owns the song, the device and the source meanwhile. The
// routing is private to the call (TTrackOutputs::SetPrivateDevice), so it may run beside the
// UI thread's playback.
TRenderResult RenderSong(TMidiData& song, TMidiDevice& device, TRenderSource& source,
                         TRenderSink& sink, int sampleRate, const TRenderMix& mix,
                         const std::atomic<bool>* cancel = nullptr,
                         const std::function<void(std::int64_t done, std::int64_t total)>&
                             progress = {});

}  // namespace trovela
