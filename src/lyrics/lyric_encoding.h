#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/lyric_timeline.h"
#include "platform/song_encoding.h"

namespace trovela {

// The texts a timeline's encoding is decided from: every element, every chord and the title
// lines (UTF-8 captions left out: they name the file, not the song's bytes).
std::vector<std::string> TimelineTexts(const TLyricTimeline& timeline);

// An element's text as drawn: in the timeline's encoding when it keeps the song's bytes;
// converted from DOS when the "Windows font" item is off, as always.
std::string TimelineTextToUtf8(std::string_view bytes, const TLyricTimeline& timeline);
// A chord of the chord row as drawn (chords were never converted as they were added).
std::string TimelineChordToUtf8(std::string_view bytes, const TLyricTimeline& timeline);
// A title line as drawn.
std::string TimelineTitleToUtf8(std::string_view bytes, const TLyricTimeline& timeline);

// Keeps a timeline's encoding current: the user's choice for the song when there is one,
// otherwise the encoding decided from all its texts, decided again whenever they change.
//
// Threads: the thread that owns the timeline (the UI thread for the karaoke window).
class TTimelineEncoding {
  public:
    // Sets timeline.Encoding from the choice or from the texts (only when the texts or the
    // choice changed since the last call). True when the encoding shown changed.
    bool Update(TLyricTimeline& timeline);

    // The user's choice: an iconv name of SongEncodingChoices(), or "" for the automatic
    // decision. Takes effect at the next Update.
    void SetChoice(std::string charset);
    // A new song with `choice` ("" none): the timeline is drawn in the choice alone until the
    // next Update decides from the new song's texts.
    void Restart(std::string choice, TLyricTimeline& timeline);
    const std::string& Choice() const { return FChoice; }
    // What the texts gave at the last Update (whatever the choice).
    const SongEncoding& Detected() const { return FDetected; }

  private:
    std::string FChoice;
    SongEncoding FDetected;
    bool FDirty = true;
    std::uint64_t FRevision = 0;
    std::size_t FChords = 0;
    std::array<std::string, TLyricTimeline::kTitleLines> FTitles;
};

}  // namespace trovela
