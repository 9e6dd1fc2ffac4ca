#pragma once

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"
#include "settings/karaoke_settings.h"

namespace trovela {

// The karaoke window's share of the "Kara" settings: what the window shows and how it moves
// (options, colours, lyric font, lyric delay). The values of the console, the piano window
// and the MP3 player stay in the settings untouched, so a window that never reads them
// writes them back as they were read.
//
// Threads: UI thread only, like the window.
void ApplyKaraSettings(const KaraSettings& settings, TKaraOptions& options,
                       TLyricTimeline& timeline);
void StoreKaraSettings(const TKaraOptions& options, const TLyricTimeline& timeline,
                       KaraSettings& settings);

}  // namespace trovela
