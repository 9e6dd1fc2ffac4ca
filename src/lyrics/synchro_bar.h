#pragma once

#include <cstdint>
#include <vector>

#include "lyrics/lyric_timeline.h"

namespace trovela {

// One syllable's block on the synchro bar.
struct TSynchroBlock {
    int Left = 0;       // left edge in pixels; the block is TSynchroBar::kBlockWidth wide
    bool Sung = false;  // at or left of the now mark
};

// The synchro bar: a strip above or below the page where each syllable from PageStart on is
// a block at its start time, sliding left past a fixed "now" mark one eighth of the width
// from the left. MP3 songs use 30 ms per pixel; MIDI songs 4 ticks per pixel, or 2 once a
// bar was crowded with more than 100 blocks (kept until the next song).
//
// Threads: UI thread only; it reads the song clock the window gives it.
class TSynchroBar {
  public:
    static constexpr int kBlockWidth = 15;
    static constexpr int kMp3Scale = 30;  // milliseconds per pixel
    static constexpr int kMidiScale = 4;  // ticks per pixel until the bar is crowded
    static constexpr int kCrowdedMidiScale = 2;
    static constexpr int kCrowded = 100;  // blocks on one bar that make it zoom in

    // Left edge of the now mark on a bar `width` pixels wide.
    static int NowMark(int width) { return width / 8; }

    // Ticks per pixel for the next MIDI bar.
    int Scale() const { return FScale; }
    // A new song: back to the coarse scale.
    void Reset() { FScale = kMidiScale; }

    // The blocks of a bar `width` pixels wide at song time `clock` (ticks of the sequencer
    // for MIDI, the MP3 lyric time in ms), left to right, the first one to reach the right
    // edge included. For MIDI the lyrics run MidiDelay ticks behind the clock, and the count
    // of blocks chooses the scale of the next bar. The vector is reused from call to call.
    const std::vector<TSynchroBlock>& Place(const TLyricTimeline& timeline, TLyricSongKind kind,
                                            std::int32_t clock, int width);

  private:
    int FScale = kMidiScale;
    std::vector<TSynchroBlock> FBlocks;
};

}  // namespace trovela
