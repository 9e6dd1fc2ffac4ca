#pragma once

#include <cstdint>
#include <string>

#include "lyrics/lyric_timeline.h"

namespace trovela {

class TMidiData;

// Meta types of the markers the lyric builders insert into the song's reserved tracks.
constexpr std::uint8_t kSyllableOnMarker = 0x60;   // synchro track; also a chord marker
constexpr std::uint8_t kSyllableOffMarker = 0x61;  // synchro track
constexpr std::uint8_t kIgnoredMarker = 0x62;      // synchro track, accepted and ignored

// What the lyric builder needs of the karaoke window besides its timeline. The window
// implements it; a plain host (below) serves tools and tests. UI thread only.
class TLyricBuildHost {
  public:
    virtual ~TLyricBuildHost() = default;

    virtual TLyricTimeline& Timeline() = 0;
    // The window caption: the song's name until header lines replace it.
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;

    virtual void SetTitlePage(bool /*on*/) {}
    virtual void SetStatusLabel(const std::string& /*text*/) {}
    // Shows the window with its background and brings it to the front.
    virtual void ShowKaraoke() {}
    // Lets pending window messages run (the window repaints during long loads).
    virtual void ProcessMessages() {}
    virtual void RefreshLyrics() {}
    virtual void ResetLyricPosition() { Timeline().ResetLyricPosition(0); }
    // Milliseconds the title page stays up once a song with lyrics is built ("titledelay").
    virtual int TitleDelay() const { return 0; }
    virtual void Pause(int /*milliseconds*/) {}
    // The song has no lyrics: hide the karaoke window and show the player console.
    virtual void NoLyricsFound() {}
};

// A host without a window: it keeps its own timeline and caption.
class TPlainLyricHost : public TLyricBuildHost {
  public:
    TLyricTimeline& Timeline() override { return FTimeline; }
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override { FCaption = caption; }

  private:
    TLyricTimeline FTimeline;
    std::string FCaption;
};

struct TMidiLyricsResult {
    bool LyricsFound = false;
    int LyricChannel = 3;        // melody channel guessed from the first syllable times
    std::int32_t GapWindow = 0;  // 1.2 quarter notes in ticks
};

// Builds the timeline, the chord list and the title lines from the song's text and lyric
// meta events, and inserts the syllable and chord markers into the song's synchro and chord
// tracks at their tick plus the timeline's MidiDelay. The timeline should have been cleared
// (ClearLyrics) by the caller. The song must be open and not playing.
TMidiLyricsResult BuildMidiLyrics(TMidiData& song, TLyricBuildHost& host);

// Adds `ticks` to every event of the synchro track, so that a changed lyric delay applies
// to the markers already inserted. Nothing happens when no song is open.
void ShiftSynchro(TMidiData& song, std::int32_t ticks);

// The tick a jump of the position slider goes to: a jump to the last 10 ticks of the song
// lands 400 ticks before its end.
std::int32_t ClampJumpTick(std::int32_t tick, std::int32_t lastTick);

}  // namespace trovela
