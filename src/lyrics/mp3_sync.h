#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lyrics/lyric_entries.h"

namespace trovela {

class TLyricBuildHost;
class TMessagePoster;

// What the MP3 decoder tells the lyrics: its time reports and its jumps. The decoder's own
// thread never calls these: it posts its reports to the UI thread, which calls them.
class TMp3TimeSink {
  public:
    virtual ~TMp3TimeSink() = default;
    // A time report: the decoder's time code in milliseconds.
    virtual void OnMp3Time(std::int32_t ms) = 0;
    // The position jumped (the slider, a restart): the next report finds its place again.
    virtual void ResetMp3Schedule() = 0;
};

// The decoder's time code (hours, minutes, seconds, hundredths) in milliseconds.
constexpr std::int32_t Mp3TimeCodeMs(int hours, int minutes, int seconds, int hundredths) {
    return hours * 3'600'000 + minutes * 60'000 + seconds * 1000 + hundredths * 10;
}

// Where the lyrics of an MP3 or Ogg song came from.
enum class TLyricSource { None, Txt, Lrc, Kdt, KokText, Lyrics3 };

// The entries of a song's lyric source, read but not built into a timeline.
struct TMp3LyricSource {
    TLyricSource Source = TLyricSource::None;
    std::string Path;  // the lyric file, or the song for Lyrics3
    TLyricEntries Entries;
    TEntryBuild Build = TEntryBuild::Lines;
    std::string LineMarks;
};

// Finds and reads the lyric source of an MP3 or Ogg song: the ".txt" file beside it, else
// the ".lrc" file (both LRC text; a ".txt" that opens but holds no time tag gives no lyrics
// and ends the search), else the ".kok" file (KDT, else KOK text), else, for an ".mp3"
// song, the Lyrics3 v2.00 tag inside it. Files that cannot be read are passed over.
TMp3LyricSource FindMp3Lyrics(const std::string& songPath);

// Whether a song has lyrics of its own for the library's row picture: a ".txt", ".lrc" or
// ".kok" file beside it, else a complete Lyrics3 v2.00 tag in it.
bool HasLyrics(const std::string& songPath);

// The MP3 lyric source: it reads a song's lyrics into the karaoke window's timeline (times
// in milliseconds) and turns the decoder's time reports into the syllable on and off
// messages the sequencer posts for MIDI songs (WM_KARA_SYNCHRO to the karaoke window).
//
// Threads: UI thread only (the decoder's reports reach it there). The messages go through
// `poster`, as the sequencer's do.
class TXSync : public TMp3TimeSink {
  public:
    TXSync(TLyricBuildHost& host, TMessagePoster& poster);

    // Reads the lyrics of the song into the host's timeline (which it clears first) and gets
    // the schedule ready. Returns whether lyrics were found.
    bool LoadMp3Lyrics(const std::string& songPath, const std::string& picture);

    void OnMp3Time(std::int32_t ms) override;
    void ResetMp3Schedule() override;

    // How far the decoder's time reports run ahead of the sound as heard (ms); the lyrics
    // follow the heard sound. A player whose time code is the heard position gives 0.
    static constexpr std::int32_t kDefaultReportLeadMs = 1000;
    void SetReportLead(std::int32_t ms) { FReportLead = ms; }
    std::int32_t ReportLead() const { return FReportLead; }

    // "DelayMp3", tenths of a second: the lyrics come that much later.
    void SetMp3Delay(std::int32_t tenths) { FMp3Delay = tenths; }
    std::int32_t Mp3Delay() const { return FMp3Delay; }
    // The decoder time (ms, as OnMp3Time takes it) at which the schedule next turns a
    // syllable on or off; -1 when nothing is left to do. A caller with a finer clock than the
    // reports calls OnMp3Time then, so the colour need not wait for the next report.
    std::int64_t NextDueMs() const;
    // The lyric clock in ms, for the colour wipe and the synchro bar.
    std::int32_t Mp3LyricTime() const { return FMp3LyricTime; }

    const std::vector<XList>& Entries() const { return FEntries; }
    TLyricSource Source() const { return FSource; }
    const std::string& PicturePath() const { return FPicture; }
    int NextEntry() const { return FNextEntry; }

  private:
    void PostSynchro(std::uint8_t marker);
    // When the syllable ending a line, turned on last, goes off (lyric time); -1: none due.
    std::int64_t LineEndOffTime() const;

    TLyricBuildHost& FHost;
    TMessagePoster& FPoster;
    std::vector<XList> FEntries;
    TLyricSource FSource = TLyricSource::None;
    std::string FPicture;
    std::int32_t FMp3Delay = 0;
    std::int32_t FReportLead = kDefaultReportLeadMs;
    std::int32_t FMp3LyricTime = 0;
    int FNextEntry = 0;
    std::int32_t FNextTime = 0;
    std::int32_t FLastOnTime = 0;  // start of the syllable last turned on; 0: none
};

}  // namespace trovela
