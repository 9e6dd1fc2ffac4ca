#pragma once

#include <array>
#include <cstdint>

#include "midi/midi_data.h"
#include "midi/midi_event.h"

namespace trovela {

class TMidiData;
class TMidiTrack;

// One cursor into a song: the current tick, the milliseconds at that tick, the tempo and
// time signature in force, bar/beat/tick, and per track slot the index of the first event
// not yet reached. Tempo and time signature come from the conductor track (slot 0).
//
// Ticks convert to milliseconds with MoveTo(tick) then Time(); bar positions with
// SetBarPos. Moving backwards restarts from tick 0 and walks forward.
//
// Threads: not synchronised. The sequencer's copy is driven by its timer step and moved by
// the UI thread only while that step is held off (TMidiPlayer does this); any other copy
// belongs to the thread that made it.
class TMidiPosition {
  public:
    static constexpr std::int32_t kDefaultTempo = 600;  // ms per quarter note (100 bpm)
    static constexpr std::int32_t kDefaultTempoUs = kDefaultTempo * 1000;
    static constexpr std::int32_t kDefaultPPQN = TMidiData::kDefaultPPQN;

    TMidiPosition();
    TMidiPosition(const TMidiPosition& other) = default;
    TMidiPosition& operator=(const TMidiPosition& other) = default;
    virtual ~TMidiPosition() = default;

    // Attaches a song (nullptr detaches): when it differs, Reset and move back to the tick
    // the position had (SetPosition).
    void SetMidiData(const TMidiData* song);
    const TMidiData* MidiData() const { return FMidiData; }

    void Reset();
    // Beats-per-minute offset; returns the resulting ms per quarter note.
    std::int32_t SetDeltaT(std::int32_t offset);
    void MoveTo(std::int32_t tick);
    void SetPosition(std::int32_t tick);
    void SetBarPos(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat);
    // Tick of the song's last channel message (over all tracks), 0 without a song.
    std::int32_t LastTick() const;
    // Milliseconds at LastTick; leaves this position untouched.
    std::int32_t TimeMax() const;
    void SetEndPosition();
    virtual void Chase() {}
    // An event at `tick` was inserted into `slot` at `index` while this position is in use:
    // one before the next event, or already due, counts as reached, so nothing is reported
    // twice and nothing after it is skipped.
    void EventInserted(int slot, std::int32_t index, std::int32_t tick) {
        if (slot < 0 || slot >= 256) return;
        std::int32_t& next = FNextEvent[static_cast<std::size_t>(slot)];
        if (index < next || (index == next && tick <= FPosition)) ++next;
    }

    std::int32_t Position() const { return FPosition; }
    std::int32_t Time() const { return FTime; }
    bool EndOfSong() const { return FEndOfSong; }
    std::int32_t PPQN() const { return FPPQN; }
    // Tempo() and FileTempo() are the whole milliseconds the displays show; times are
    // computed from TempoUs(), the microseconds per quarter note the file gives (with the
    // offset applied), so a song never drifts from its own tempo map.
    std::int32_t Tempo() const { return FTempo; }
    std::int32_t FileTempo() const { return FFileTempo; }
    std::int32_t TempoUs() const { return FTempoUs; }
    std::int32_t FileTempoUs() const { return FFileTempoUs; }
    std::int32_t DeltaT() const { return FDeltaT; }
    // Song microseconds of a tick at or after the last tempo change passed.
    std::int64_t TickTimeUs(std::int32_t tick) const {
        return FTempoTimeUs + MicrosecondsSinceTempo(tick);
    }
    std::int32_t Numerator() const { return FNumerator; }
    std::int32_t Denominator() const { return FDenominator; }
    std::int32_t Bar() const { return FBar; }
    std::int32_t Beat() const { return FBeat; }
    std::int32_t BeatTick() const { return FBeatTick; }
    std::int32_t BeatTicks() const { return FBeatTicks; }
    std::int32_t BarTicks() const { return FBarTicks; }
    std::int32_t NextEvent(int slot) const { return FNextEvent[static_cast<std::size_t>(slot)]; }

    // Beats per minute counted in the denominator's note value (6/8 at 500 ms: 240).
    static std::int32_t BeatsPerMinute(std::int32_t msPerQuarter, std::int32_t denominator);
    // Milliseconds per quarter note of a tempo event's microseconds (truncated, at least 1).
    static std::int32_t TempoOfMicroseconds(std::uint32_t microseconds);

  protected:
    void UpdateBeatLength();
    void SetRelativeTick(std::int32_t r);
    // Ticks from the last time signature change to a bar position, held to the int32 range.
    std::int32_t BarTicksFrom(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat) const;
    void ComputeTime();
    // Tempo and time signature events of the conductor track change the map as they pass.
    void PassConductorEvent(const TMidiTrack& track, const TMidiEventData& event);
    std::int32_t TempoWithOffset(std::int32_t fileTempo) const;
    std::int32_t TempoUsWithOffset(std::int32_t fileTempo, std::int32_t fileTempoUs) const;
    // Microseconds from the last tempo change to `tick` at the tempo in force.
    std::int64_t MicrosecondsSinceTempo(std::int32_t tick) const {
        return (std::int64_t{tick} - FTempoTick) * FTempoUs / FPPQN;
    }
    // Walks the conductor track over the events at or before `target` (a tick, or the bar
    // position when `byBar`). The events at the target tick itself are passed but stay
    // unreached, so the next playback step still reports them.
    void WalkConductor(std::int32_t target);
    void WalkConductorToBar(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat,
                            std::int32_t& r);
    const TMidiTrack* Track(int slot) const;

    const TMidiData* FMidiData = nullptr;
    bool FEndOfSong = true;
    std::int32_t FPosition = 0;
    std::int32_t FTime = 0;
    std::int32_t FPPQN = kDefaultPPQN;
    std::int32_t FTempo = kDefaultTempo;
    std::int32_t FFileTempo = kDefaultTempo;
    std::int32_t FDeltaT = 0;
    std::int32_t FTempoTick = 0;
    std::int32_t FTempoTime = 0;  // whole ms at FTempoTick (kept for the displays' sake)
    std::int32_t FTempoUs = kDefaultTempoUs;
    std::int32_t FFileTempoUs = kDefaultTempoUs;
    std::int64_t FTempoTimeUs = 0;  // microseconds at FTempoTick
    std::int32_t FDenominator = 2;
    std::int32_t FNumerator = 4;
    std::int32_t FSigTick = 0;
    std::int32_t FSigBar = 0;
    std::int32_t FBeatTicks = 0;
    std::int32_t FBarTicks = 0;
    std::int32_t FBar = 0;
    std::int32_t FBeat = 0;
    std::int32_t FBeatTick = 0;
    std::array<std::int32_t, 256> FNextEvent{};
};

}  // namespace trovela
