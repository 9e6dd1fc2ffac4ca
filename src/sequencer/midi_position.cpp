#include "sequencer/midi_position.h"

#include <algorithm>
#include <cmath>

#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "midi/tick_math.h"

namespace trovela {

namespace {

constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;

// Shifts by a time signature's denominator power, which a damaged file may set to anything;
// beyond 31 places every value is gone anyway.
std::int32_t ShiftByPower(std::int32_t value, std::int32_t power) {
    if (power > 2) return value >> std::min(power - 2, 31);
    if (power < 2)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)
                                         << std::min(2 - power, 31));
    return value;
}

}  // namespace

TMidiPosition::TMidiPosition() {
    Reset();
}

const TMidiTrack* TMidiPosition::Track(int slot) const {
    return FMidiData == nullptr ? nullptr : FMidiData->GetTrack(slot);
}

std::int32_t TMidiPosition::BeatsPerMinute(std::int32_t msPerQuarter, std::int32_t denominator) {
    return ShiftByPower(60000 / std::max(msPerQuarter, 1), 4 - denominator);
}

std::int32_t TMidiPosition::TempoOfMicroseconds(std::uint32_t microseconds) {
    // A tempo under 1 ms per quarter note would divide song time by zero.
    return std::max<std::int32_t>(static_cast<std::int32_t>(microseconds / 1000), 1);
}

void TMidiPosition::SetMidiData(const TMidiData* song) {
    if (song == FMidiData) return;
    std::int32_t previous = FPosition;
    FMidiData = song;
    Reset();
    SetPosition(previous);
}

void TMidiPosition::Reset() {
    FEndOfSong = true;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* track = Track(slot);
        if (track != nullptr && track->Count() > 0) FEndOfSong = false;
    }
    FPosition = 0;
    FTime = 0;
    // A division of 0 cannot time anything; such a song plays at the default division.
    FPPQN = kDefaultPPQN;
    if (FMidiData != nullptr && FMidiData->GetPPQN() > 0) FPPQN = FMidiData->GetPPQN();
    FTempo = kDefaultTempo;
    FFileTempo = kDefaultTempo;
    FTempoUs = kDefaultTempoUs;
    FFileTempoUs = kDefaultTempoUs;
    FDeltaT = 0;
    FTempoTick = 0;
    FTempoTime = 0;
    FTempoTimeUs = 0;
    FDenominator = 2;
    FNumerator = 4;
    FSigTick = 0;
    FSigBar = 0;
    FBar = 0;
    FBeat = 0;
    FBeatTick = 0;
    FNextEvent.fill(0);
    UpdateBeatLength();
}

std::int32_t TMidiPosition::TempoWithOffset(std::int32_t fileTempo) const {
    if (FDeltaT == 0) return fileTempo;
    // An offset that brings the tempo to 0 bpm or below plays at 1 bpm instead.
    std::int32_t bpm = std::max(BeatsPerMinute(fileTempo, FDenominator) + FDeltaT, 1);
    return std::max(static_cast<std::int32_t>(std::lround(60000.0 / bpm)), 1);
}

std::int32_t TMidiPosition::TempoUsWithOffset(std::int32_t fileTempo,
                                              std::int32_t fileTempoUs) const {
    if (FDeltaT == 0) return fileTempoUs;
    // The same beats per minute as the display's, only not rounded to whole milliseconds.
    std::int32_t bpm = std::max(BeatsPerMinute(fileTempo, FDenominator) + FDeltaT, 1);
    return std::max(static_cast<std::int32_t>(std::lround(60000000.0 / bpm)), 1);
}

std::int32_t TMidiPosition::SetDeltaT(std::int32_t offset) {
    FDeltaT = offset;
    FTempo = TempoWithOffset(FFileTempo);
    FTempoUs = TempoUsWithOffset(FFileTempo, FFileTempoUs);
    return FTempo;
}

void TMidiPosition::UpdateBeatLength() {
    // A damaged time signature must not leave a beat or bar of 0 ticks to divide by.
    FBeatTicks = std::max(ShiftByPower(FPPQN, FDenominator), 1);
    FNumerator = std::max(FNumerator, 1);
    FBarTicks = std::max(FBeatTicks * FNumerator, 1);
}

void TMidiPosition::SetRelativeTick(std::int32_t r) {
    FPosition = SaturatedAdd(FSigTick, r);
    std::int32_t beats = r / FBeatTicks;
    FBeatTick = r % FBeatTicks;
    FBar = FSigBar + beats / FNumerator;
    FBeat = beats % FNumerator;
}

std::int32_t TMidiPosition::BarTicksFrom(std::int32_t bar, std::int32_t beat,
                                         std::int32_t tickInBeat) const {
    return SaturatedInt32((std::int64_t{bar} - FSigBar) * FBarTicks +
                          std::int64_t{beat} * FBeatTicks + tickInBeat);
}

// Tick differences times a tempo pass 2^31 in long songs: the products are taken in 64 bits,
// and a time beyond the int32 range (a damaged song's last event) stays at its end.
void TMidiPosition::ComputeTime() {
    FTime = SaturatedInt32((FTempoTimeUs + MicrosecondsSinceTempo(FPosition)) / 1000);
}

void TMidiPosition::PassConductorEvent(const TMidiTrack& track, const TMidiEventData& event) {
    if (event.Status != 0xFF) return;
    const std::uint8_t* payload = track.Payload(event);
    if (payload == nullptr || event.Size < 1) return;
    if (payload[0] == kMetaTimeSignature && event.Size >= 3) {
        std::int32_t span = event.Tick - FSigTick;
        std::int32_t bars = span / FBarTicks;
        if (span % FBarTicks != 0) ++bars;  // a change inside a bar closes that bar
        FSigBar += bars;
        FSigTick = event.Tick;
        FNumerator = payload[1];
        FDenominator = payload[2];
        UpdateBeatLength();
    } else if (payload[0] == kMetaTempo && event.Size >= 4) {
        FTempoTimeUs += MicrosecondsSinceTempo(event.Tick);
        FTempoTime = SaturatedInt32(FTempoTimeUs / 1000);
        FTempoTick = event.Tick;
        std::uint32_t micro = (static_cast<std::uint32_t>(payload[1]) << 16) |
                              (static_cast<std::uint32_t>(payload[2]) << 8) | payload[3];
        FFileTempo = TempoOfMicroseconds(micro);
        // A tempo of 0 would divide song time by zero.
        FFileTempoUs = std::max<std::int32_t>(static_cast<std::int32_t>(micro), 1);
        FTempo = TempoWithOffset(FFileTempo);
        FTempoUs = TempoUsWithOffset(FFileTempo, FFileTempoUs);
    }
}

void TMidiPosition::WalkConductor(std::int32_t target) {
    const TMidiTrack* conductor = Track(0);
    if (conductor == nullptr) return;
    const TMidiEventData* events = conductor->GetBuffer();
    std::int32_t& next = FNextEvent[0];
    while (next < conductor->Count() && events[next].Tick <= target) {
        const TMidiEventData& e = events[next];
        ++next;
        PassConductorEvent(*conductor, e);
    }
}

void TMidiPosition::WalkConductorToBar(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat,
                                       std::int32_t& r) {
    const TMidiTrack* conductor = Track(0);
    if (conductor == nullptr) return;
    const TMidiEventData* events = conductor->GetBuffer();
    std::int32_t& next = FNextEvent[0];
    while (next < conductor->Count() && events[next].Tick <= std::int64_t{FSigTick} + r) {
        const TMidiEventData& e = events[next];
        ++next;
        std::int32_t sigTick = FSigTick;
        PassConductorEvent(*conductor, e);
        if (FSigTick != sigTick) r = BarTicksFrom(bar, beat, tickInBeat);
    }
}

// After a move the conductor events at the target tick have changed the map, but they stay
// unreached so that the next playback step reports them like the other tracks' events at
// that tick (passing them again changes nothing). Only the events this walk passed move back.
static void UnreachEventsAtTarget(const TMidiTrack* conductor, std::int32_t& next,
                                  std::int32_t walkStart, std::int32_t target) {
    if (conductor == nullptr) return;
    const TMidiEventData* events = conductor->GetBuffer();
    while (next > walkStart && events[next - 1].Tick >= target) --next;
}

void TMidiPosition::MoveTo(std::int32_t tick) {
    if (tick < FPosition) {
        std::int32_t delta = FDeltaT;
        Reset();
        FDeltaT = delta;
        if (delta != 0) SetDeltaT(delta);
    }
    if (tick < FSigTick) return;
    std::int32_t walkStart = FNextEvent[0];
    WalkConductor(tick);
    SetRelativeTick(tick - FSigTick);
    ComputeTime();
    UnreachEventsAtTarget(Track(0), FNextEvent[0], walkStart, FPosition);
}

void TMidiPosition::SetPosition(std::int32_t tick) {
    MoveTo(tick);
    Chase();
}

void TMidiPosition::SetBarPos(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat) {
    bool before = bar != FBar ? bar < FBar : beat != FBeat ? beat < FBeat : tickInBeat < FBeatTick;
    if (before) Reset();
    std::int32_t r = BarTicksFrom(bar, beat, tickInBeat);
    if (r < 0) return;
    std::int32_t walkStart = FNextEvent[0];
    WalkConductorToBar(bar, beat, tickInBeat, r);
    SetRelativeTick(r);
    ComputeTime();
    UnreachEventsAtTarget(Track(0), FNextEvent[0], walkStart, FPosition);
    Chase();
}

std::int32_t TMidiPosition::LastTick() const {
    std::int32_t last = 0;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* track = Track(slot);
        if (track == nullptr || track->Count() == 0) continue;
        const TMidiEventData* events = track->GetBuffer();
        std::int32_t i = track->Count() - 1;
        while (i > 0 && events[i].Status >= 0xF0) --i;
        std::int32_t tick = events[i].Tick;  // the records are packed: copy, never bind
        last = std::max(last, tick);
    }
    return last;
}

std::int32_t TMidiPosition::TimeMax() const {
    // Measured on a copy: moving this position there and back would forget which events of
    // tracks 1 to 255 it has already reached.
    TMidiPosition probe(*this);
    probe.MoveTo(LastTick());
    return probe.Time();
}

void TMidiPosition::SetEndPosition() {
    SetPosition(LastTick());
}

}  // namespace trovela
