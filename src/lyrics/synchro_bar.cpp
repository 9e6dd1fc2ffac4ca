/*
 * Maps syllable start times to block positions relative to a fixed now mark, and adapts the MIDI
 * scale to how many blocks were placed.
 */
#include "lyrics/synchro_bar.h"

#include <algorithm>

namespace trovela {

const std::vector<TSynchroBlock>& TSynchroBar::Place(const TLyricTimeline& timeline,
                                                     TLyricSongKind kind, std::int32_t clock,
                                                     int width) {
    FBlocks.clear();
    int scale;
    std::int32_t a;
    if (kind == TLyricSongKind::Mp3) {
        scale = kMp3Scale;
        a = clock / kMp3Scale;
    } else {
        scale = FScale;
        a = (clock - timeline.MidiDelay) / scale;
    }
    const int now = NowMark(width);
    for (int i = std::max(0, timeline.PageStart); i < timeline.Count(); ++i) {
        const IChain& e = timeline.Chain[static_cast<std::size_t>(i)];
        if (e.Text.empty()) continue;
        // For MP3 at width 800 and clock 6000, a is 200 and now is 100, so a start at 7500 lands
        // at 250 + 100 - 200 = 150.
        const int left = e.StartTime / scale + now - a;
        if (left + kBlockWidth >= 0) FBlocks.push_back({left, left <= now});
        // Stopping here relies on start times rising along the chain.
        if (left > width) break;
    }
    // A crowded bar zooms in; the finer scale stays until the next song.
    if (kind == TLyricSongKind::Midi) {
        if (static_cast<int>(FBlocks.size()) > kCrowded)
            FScale = kCrowdedMidiScale;
        else if (FScale > kCrowdedMidiScale)
            FScale = kMidiScale;
    }
    return FBlocks;
}

}  // namespace trovela
