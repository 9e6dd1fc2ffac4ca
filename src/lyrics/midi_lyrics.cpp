#include "lyrics/midi_lyrics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "midi/tick_math.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

constexpr std::uint8_t kTextEvent = 0x01;
constexpr std::uint8_t kLyricEvent = 0x05;
// The lyric channel guess looks at the start times of this many elements.
constexpr int kGuessElements = 40;

void PutInt32(std::uint8_t* out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

// 1.2 quarter notes in ticks. A division of 0 times nothing: such a song plays at the default
// division, and its lyrics are timed at the same one, so that no syllable starts before 0.
std::int32_t GapWindowOf(int ppqn) {
    return (ppqn > 0 ? ppqn : TMidiData::kDefaultPPQN) * 120 / 100;
}

// The walk of BuildMidiLyrics over the song's text and lyric events.
class TMidiLyricsBuilder {
  public:
    TMidiLyricsBuilder(TMidiData& song, TLyricBuildHost& host)
        : FSong(song),
          FHost(host),
          FTimeline(host.Timeline()),
          FSynchro(song.GetTrack(TMidiData::kSynchroTrack)),
          FChordTrack(song.GetTrack(TMidiData::kChordTrack)),
          FGap(GapWindowOf(song.GetPPQN())),
          FDelay(host.Timeline().MidiDelay) {}

    TMidiLyricsResult Run();

  private:
    void VisitEvent(const TMidiTrack& track, const TMidiEventData& event);
    void HeaderLine(std::string_view text);
    void LinePiece(std::string text, std::uint8_t type, std::int32_t eventTick);
    void OtherText(std::string text, std::uint8_t type, std::int32_t tick);
    void SilenceRule(std::int32_t tick);
    static std::int32_t ZeroRule(std::int32_t tick, std::int32_t gap);
    void AddTimedSyllable(std::string_view text, std::int32_t tick);
    void ChordEntry(std::string text, std::int32_t tick);
    void InsertSynchro(std::int32_t tick, std::uint8_t type);
    int GuessLyricChannel() const;

    TMidiData& FSong;
    TLyricBuildHost& FHost;
    TLyricTimeline& FTimeline;
    TMidiTrack* FSynchro;
    TMidiTrack* FChordTrack;
    const std::int32_t FGap;
    const std::int32_t FDelay;

    int FLastSyllable = -1;  // f: index of the last syllable added
    std::int32_t FLastSyllableTick = 0;
    bool FTrackHasLyrics = false;
    bool FPercentMode = false;     // '%' text events carry lyric lines and chords
    bool FLyricEventMode = false;  // lyric (0x05) events carry the lyrics
    bool FHeaderMode = false;      // '@' header lines seen: text events carry the lyrics
    bool FMarkSeen = false;        // a '%' or '<' mark has been seen in the song
    int FTitleSlot = 0;
};

TMidiLyricsResult TMidiLyricsBuilder::Run() {
    TMidiLyricsResult result;
    result.GapWindow = FGap;
    FTimeline.GapWindow = FGap;

    FHost.SetTitlePage(true);
    for (auto& line : FTimeline.TitleLines) line.clear();
    FHost.SetStatusLabel("");

    // Only the first track that yields lyrics is used; the reserved tracks are never read.
    const int tracks = std::min(FSong.GetNoTracks(), static_cast<int>(TMidiData::kChordTrack));
    for (int slot = 0; slot < tracks && !FTrackHasLyrics; ++slot) {
        const TMidiTrack* track = FSong.GetTrack(slot);
        if (track == nullptr) continue;
        for (std::int32_t i = 0; i < track->Count(); ++i) VisitEvent(*track, track->GetBuffer()[i]);
    }

    const std::int32_t end = SaturatedAdd(FLastSyllableTick, FGap);
    InsertSynchro(SaturatedAdd(end, FDelay), kSyllableOffMarker);
    result.LyricsFound = FLastSyllable != -1;
    if (result.LyricsFound) FTimeline.SetSyllableEnd(FLastSyllable, end);

    result.LyricChannel = GuessLyricChannel();

    FHost.ResetLyricPosition();
    FHost.SetTitlePage(false);
    if (result.LyricsFound) {
        // The title page stays up for the title delay; the window keeps repainting.
        const int delay = FHost.TitleDelay();
        for (int i = 0; i < delay / 10; ++i) {
            FHost.Pause(10);
            FHost.ProcessMessages();
        }
        FHost.RefreshLyrics();
    } else {
        FHost.NoLyricsFound();
    }
    return result;
}

void TMidiLyricsBuilder::VisitEvent(const TMidiTrack& track, const TMidiEventData& event) {
    if (event.Status != 0xFF || event.Size == 0) return;
    const std::uint8_t* payload = track.Payload(event);
    if (payload == nullptr) return;
    const std::uint8_t type = payload[0];
    if (type != kTextEvent && type != kLyricEvent) return;
    std::string text(reinterpret_cast<const char*>(payload + 1), event.Size - 1u);
    const std::int32_t tick = event.Tick;

    if (type == kLyricEvent) {
        if (text.empty()) return;
        if (!FLyricEventMode && !FHeaderMode) {
            // Lyric events without header lines: the song's name is the first title line.
            FLyricEventMode = true;
            FTimeline.TitleLines[0] = FHost.Caption();
            FHost.ShowKaraoke();
            FHost.ProcessMessages();
            FTimeline.AddLineBreak();
            FTitleSlot = 2;
        }
        if (!FTrackHasLyrics && !FHeaderMode) {
            FLyricEventMode = true;
            if (text[0] != '%') FTrackHasLyrics = true;
            FHost.ShowKaraoke();
        }
    }
    if (text.empty()) return;
    const char first = text[0];
    if (type == kTextEvent && first == '%') {
        FLyricEventMode = true;
        FPercentMode = true;
    }
    if (!FHeaderMode && !FLyricEventMode && first != '@' && first != '%') return;

    switch (first) {
        case '@':
            HeaderLine(text);
            return;
        case '\\':
            // A paragraph: two line breaks per backslash, then as a line.
            while (!text.empty() && text[0] == '\\') {
                text.erase(0, 1);
                FTimeline.AddLineBreak();
                FTimeline.AddLineBreak();
            }
            [[fallthrough]];
        case '/':
            while (!text.empty() && text[0] == '/') {
                text.erase(0, 1);
                FTimeline.AddLineBreak();
            }
            if (!text.empty()) {
                SilenceRule(tick);
                AddTimedSyllable(text, ZeroRule(tick, FGap));
            }
            return;
        default:
            if (first == '%' || first == '<') FMarkSeen = true;
            if ((FHeaderMode && type == kTextEvent) || (FLyricEventMode && type == kLyricEvent) ||
                FPercentMode)
                LinePiece(std::move(text), type, tick);
            else
                OtherText(std::move(text), type, tick);
            return;
    }
}

void TMidiLyricsBuilder::HeaderLine(std::string_view text) {
    FHeaderMode = true;
    FHost.ShowKaraoke();
    if (text.size() < 2 || (text[1] != 'T' && text[1] != 't')) return;
    std::string title(text.substr(2));
    // A window that decides the song's encoding reads the title with the rest of its texts.
    if (!FTimeline.KeepSongBytes) DetectOemText(title);
    if (FTitleSlot == 0) {
        FHost.SetCaption(title);
        FTimeline.TitleLines[0] = title;
    } else if (FTitleSlot < TLyricTimeline::kTitleLines) {
        FTimeline.TitleLines[static_cast<std::size_t>(FTitleSlot)] = title;
        FHost.SetCaption(FHost.Caption() + "   " + title);
    }
    FHost.RefreshLyrics();
    FHost.ProcessMessages();
    ++FTitleSlot;
    FHost.SetStatusLabel(FHost.Caption());
}

void TMidiLyricsBuilder::LinePiece(std::string text, std::uint8_t type, std::int32_t eventTick) {
    SilenceRule(eventTick);
    const std::int32_t tick = ZeroRule(eventTick, FGap);
    // A line end inside the piece: the text stops before the last CR or LF and a line break
    // follows it.
    bool lineEndCut = false;
    const auto cut = text.find_last_of("\r\n");
    if (cut != std::string::npos) {
        text.erase(cut);
        lineEndCut = true;
        if (text.empty()) FTimeline.AddLineBreak();
    }
    if (text.empty() || tick == 0) return;
    if (text[0] == '%' && FMarkSeen) {
        if (!(FPercentMode && type == kTextEvent)) text[0] = ' ';
        ChordEntry(std::move(text), eventTick);
        return;
    }
    if (FMarkSeen && text[0] == '<') {
        text[0] = ' ';
        FTimeline.AddLineBreak();
    }
    AddTimedSyllable(text, tick);
    if (lineEndCut) FTimeline.AddLineBreak();
}

void TMidiLyricsBuilder::OtherText(std::string text, std::uint8_t /*type*/, std::int32_t tick) {
    if (FTrackHasLyrics) {
        ChordEntry(std::move(text), tick);
    } else if (FMarkSeen && text[0] == '%') {
        text[0] = ' ';
        ChordEntry(std::move(text), tick);
    }
}

void TMidiLyricsBuilder::SilenceRule(std::int32_t tick) {
    // A pause longer than the gap window ends the last syllable one window after its start.
    if (std::int64_t{tick} - FLastSyllableTick <= FGap) return;
    const std::int32_t end = SaturatedAdd(FLastSyllableTick, FGap);
    InsertSynchro(SaturatedAdd(end, FDelay), kSyllableOffMarker);
    if (FLastSyllable != -1) FTimeline.SetSyllableEnd(FLastSyllable, end);
}

std::int32_t TMidiLyricsBuilder::ZeroRule(std::int32_t tick, std::int32_t gap) {
    // A start time of 0 means "not timed", so a syllable at the very start moves just inside.
    return tick == 0 ? gap - 1 : tick;
}

void TMidiLyricsBuilder::AddTimedSyllable(std::string_view text, std::int32_t tick) {
    if (FLastSyllable != -1 && FTimeline.SyllableEnd(FLastSyllable) == 0)
        FTimeline.SetSyllableEnd(FLastSyllable, tick);
    FLastSyllable = FTimeline.AddTimedSyllable(text, tick);
    FLastSyllableTick = tick;
    FTrackHasLyrics = true;
    InsertSynchro(SaturatedAdd(tick, FDelay), kSyllableOnMarker);
}

void TMidiLyricsBuilder::ChordEntry(std::string text, std::int32_t tick) {
    const auto index = static_cast<std::int32_t>(FTimeline.Chords.size());
    if (FChordTrack != nullptr) {
        std::uint8_t data[8];
        PutInt32(data, index);
        PutInt32(data + 4, FLastSyllableTick);
        FChordTrack->InsertMetaEvent(SaturatedAdd(tick, FDelay), kSyllableOnMarker, sizeof data,
                                     data);
    }
    FTimeline.Chords.push_back(std::move(text));
}

void TMidiLyricsBuilder::InsertSynchro(std::int32_t tick, std::uint8_t type) {
    if (FSynchro != nullptr) FSynchro->InsertMetaEvent(tick, type, 0, nullptr);
}

int TMidiLyricsBuilder::GuessLyricChannel() const {
    constexpr int kDefaultChannel = 3;
    if (FTimeline.Count() < kGuessElements) return kDefaultChannel;
    std::array<std::int32_t, kGuessElements> starts{};
    int startCount = 0;
    for (int i = 0; i < kGuessElements; ++i) {
        const std::int32_t start = FTimeline.Chain[static_cast<std::size_t>(i)].StartTime;
        if (start != 0) starts[static_cast<std::size_t>(startCount++)] = start;
    }
    std::array<int, 16> counts{};
    const int tracks = std::min(16, FSong.GetNoTracks());
    for (int slot = 0; slot < tracks; ++slot) {
        const TMidiTrack* track = FSong.GetTrack(slot);
        if (track == nullptr) continue;
        for (std::int32_t e = 0; e < track->Count(); ++e) {
            const TMidiEventData& event = track->GetBuffer()[e];
            // Only note-ons tell where the melody is: meta, system exclusive and other
            // channel messages at a syllable's tick would count for channels they do not play.
            if ((event.Status & 0xF0) != 0x90 || event.Data[1] == 0) continue;
            for (int k = 0; k < startCount; ++k)
                if (event.Tick == starts[static_cast<std::size_t>(k)])
                    ++counts[event.Status & 0x0F];
        }
    }
    // The drum channel never carries the melody.
    int best = kDefaultChannel;
    int bestCount = 0;
    for (int channel = 0; channel < 16; ++channel) {
        if (channel == 9) continue;
        if (counts[static_cast<std::size_t>(channel)] > bestCount) {
            best = channel;
            bestCount = counts[static_cast<std::size_t>(channel)];
        }
    }
    return best;
}

}  // namespace

TMidiLyricsResult BuildMidiLyrics(TMidiData& song, TLyricBuildHost& host) {
    return TMidiLyricsBuilder(song, host).Run();
}

void ShiftSynchro(TMidiData& song, std::int32_t ticks) {
    if (!song.Active() || ticks == 0) return;
    TMidiTrack* track = song.GetTrack(TMidiData::kSynchroTrack);
    if (track == nullptr) return;
    TMidiEventData* events = track->GetBuffer();
    // Held to the int32 range, which keeps the markers in their order.
    for (std::int32_t i = 0; i < track->Count(); ++i)
        events[i].Tick = SaturatedAdd(events[i].Tick, ticks);
}

std::int32_t ClampJumpTick(std::int32_t tick, std::int32_t lastTick) {
    return tick >= lastTick - 10 ? lastTick - 400 : tick;
}

}  // namespace trovela
