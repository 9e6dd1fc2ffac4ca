/*
 * Steps a song position through time and hands the events that fall due to a handler. Iterate
 * turns elapsed time into ticks since the last tempo change, walks the conductor track first so
 * that its events correct tempo and position, then walks the other slots up to that position. Both
 * methods advance the cursors in FNextEvent, so Iterate goes on where Chase stopped.
 */
#include "sequencer/midi_iterator.h"

#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "midi/tick_math.h"

namespace trovela {

namespace {
// Ticks in `us` microseconds; a song time near the int32 end (a damaged song) stays there.
std::int32_t TicksSince(std::int64_t us, std::int32_t ppqn, std::int32_t tempoUs) {
    // Multiplies before dividing so that no whole tick is lost: 250000 us at 480 ticks per quarter
    // and a tempo of 500000 us give 240.
    return SaturatedInt32(us * ppqn / tempoUs);
}
}  // namespace

void TMidiIterator::Iterate(int track, std::int32_t stepMs) {
    if (FDestroying) {
        FEndOfSong = true;
        return;
    }
    FTime = SaturatedAdd(FTime, stepMs);
    std::int32_t d = TicksSince(std::int64_t{FTime} * 1000 - FTempoTimeUs, FPPQN, FTempoUs);
    if (FMidiData == nullptr) return;

    const TMidiTrack* conductor = Track(0);
    if (conductor != nullptr) {
        const TMidiEventData* events = conductor->GetBuffer();
        std::int32_t& next = FNextEvent[0];
        while (next < conductor->Count() && events[next].Tick <= std::int64_t{FTempoTick} + d) {
            std::int32_t index = next;
            Report(0, index);
            ++next;
            std::int32_t tempoTick = FTempoTick;
            std::int32_t tempo = FTempoUs;
            PassConductorEvent(*conductor, events[index]);
            // A new tempo moves the reference point, so the ticks are counted anew before the next
            // event is tested.
            if (FTempoTick != tempoTick || FTempoUs != tempo)
                d = TicksSince(std::int64_t{FTime} * 1000 - FTempoTimeUs, FPPQN, FTempoUs);
        }
        FEndOfSong = next >= conductor->Count();
    } else {
        FEndOfSong = true;
    }
    SetRelativeTick(SaturatedInt32(std::int64_t{d} + FTempoTick - FSigTick));

    if (FOnIterate == nullptr) return;
    int first = track == 0 ? 1 : track;
    int last = track == 0 ? TMidiData::kSlots - 1 : track;
    for (int slot = first; slot <= last; ++slot) {
        const TMidiTrack* t = Track(slot);
        if (t == nullptr) continue;
        const TMidiEventData* events = t->GetBuffer();
        std::int32_t& next = FNextEvent[static_cast<std::size_t>(slot)];
        while (next < t->Count() && events[next].Tick <= FPosition) {
            Report(slot, next);
            ++next;
        }
        FEndOfSong = FEndOfSong && next >= t->Count();
    }
}

void TMidiIterator::Chase() {
    bool end = true;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* t = Track(slot);
        if (t == nullptr) continue;
        const TMidiEventData* events = t->GetBuffer();
        std::int32_t& next = FNextEvent[static_cast<std::size_t>(slot)];
        // Stops before events exactly at the position: Iterate compares with <= and plays them,
        // notes included.
        while (next < t->Count() && events[next].Tick < FPosition) {
            std::uint8_t kind = events[next].Status & 0xF0;
            if (kind != 0x80 && kind != 0x90) Report(slot, next);
            ++next;
        }
        end = end && next >= t->Count();
    }
    FEndOfSong = end;
}

}  // namespace trovela
